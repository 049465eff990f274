#pragma once
// The part names that Info-ZIP and PKZIP give a split archive: arch.z01, arch.z02, ... for the
// disks before the last, and arch.zip for the last one, which holds the end record. zipread
// follows them as well as the component's own numbered parts (arch.001, arch.002, ...), so a
// user can open either kind of set by its .zip file.

#include <cstdint>
#include <functional>
#include <string>

class TUnZip;

// Whether the extension of fileName is ".zip" or ".z" followed by digits (any letter case).
bool IsSplitPartName(const std::string& fileName);

// The file of disk nextDisk (counting from 1) of a set whose last disk is lastDisk, named after
// fileName, one part of that set: ".zip" for the last disk, ".z" and the number with at least
// two digits for the others. The "z" keeps the letter case of fileName's extension.
std::string SplitPartName(const std::string& fileName, int32_t nextDisk, int32_t lastDisk);

// Called with the names (operating system's form) under which a wanted part was looked for.
using TMissingPartEvent = std::function<void(const std::string& names)>;

// Makes unzip ask for split part names where its set is named that way and leaves every other
// request to the component's own handler. A part that exists under neither kind of name is
// refused, after onMissing (when set) has been told, so the request ends instead of asking
// again.
void FollowSplitPartNames(TUnZip& unzip, TMissingPartEvent onMissing);
