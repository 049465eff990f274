#pragma once
// The verbs of zipread. Each takes the arguments after the verb and returns the exit code:
// 0 done, 1 done with entries skipped or failed or with warnings about the archive, 2 the
// archive or the request failed.

#include <string>
#include <vector>

using TArguments = std::vector<std::string>;

int ListCommand(const TArguments& arguments);
void ListUsage(std::string& text);
int ExtractCommand(const TArguments& arguments);
void ExtractUsage(std::string& text);
int TestCommand(const TArguments& arguments);
void TestUsage(std::string& text);
