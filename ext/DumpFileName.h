// dumpFileName: where the data dump of a connection goes:
// <folder>/Debug_<target>_<YYYYMMDDhhmmss>.log. The target (a host name from
// the user or the configuration file, "com<n>", or "unknown") is made safe
// first, so it can never lead the file out of the folder.
#pragma once
#include <ctime>
#include <string>

class AnsiCodec;

// Replaces \ / : * ? " < > |, control characters and a whole name of "."
// or ".." with '_'.
std::u16string safeFileNamePart(std::u16string text);

// folder: native UTF-8 folder of the configuration file ("" = current);
// target: 8-bit text in the ANSI code page; localTime: the time stamp.
// Returns a UTF-8 path.
std::string dumpFileName(const std::string& folder, const std::string& target,
                         const AnsiCodec& codePage, const std::tm& localTime);
// The same with the current local time.
std::string dumpFileName(const std::string& folder, const std::string& target,
                         const AnsiCodec& codePage);
