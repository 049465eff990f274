#pragma once
// The Linux side's one translation of what stat tells into a TFileStatus.

#include <sys/stat.h>

#include "platform/file_status.h"

TFileStatus StatusOf(const struct stat& info);
