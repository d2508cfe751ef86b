// TransferNames: the names a transfer gives the things it creates. Remote
// names are chosen by the server and may be anything a Linux file name can
// be ("..\..\x", "a:b", "CON", "x."); before one becomes part of a local
// path it is mapped to a name Windows takes literally, and every local path
// is checked to lie under the folder the user chose. Plain string code,
// shared by the engine, its tests and the listing fuzz target.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The local name for one remote name: '\', '/', ':', the other characters
// Windows refuses in names (*?"<>|) and control characters become '_', a
// trailing dot or space becomes '_', and a Windows device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, with or without an extension) gets a leading
// '_'; bytes that are not UTF-8 are written as "%XX". Empty for "", "."
// and "..", which are never copied.
std::string localNameFor(const std::string& remoteName);

// True when path ('\'-separated) is root itself or lies below it: it starts
// with root and a separator, and no component after root is empty (except
// a final separator), "." or "..", or holds '/' or ':'.
bool liesUnder(const std::string& root, const std::string& path);

// The free-name step for an item that would land on an existing name: a
// counter " (n)" at the end of the name, before a file's extension,
// becomes " (n+1)"; otherwise " (1)" goes there. "a.txt" -> "a (1).txt" ->
// "a (2).txt"; "photos\" -> "photos (1)\"; ".bashrc" -> ".bashrc (1)".
std::string uniqueName(const std::string& name, char separator);

// The progress line of a transfer: "3 of 10 files, 12.5 MB/s, 0:42 left".
// The rate and the time left need some data moved over some time (more
// than 0 bytes in more than 0 ms); the time left, a known total beyond
// what is done.
std::string transferStatus(uint32_t filesDone, uint32_t filesTotal, uint64_t bytesDone,
                           uint64_t bytesTotal, int64_t elapsedMs);

// The index just after the separator before the last name of path
// (trailing separators are skipped first): what is dropped from a source
// path to form the relative path of a selected item. 0 without one.
size_t prefixLength(const std::string& path, char separator);

// The last name of path without trailing separators.
std::string lastName(const std::string& path, char separator);
