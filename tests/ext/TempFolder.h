// TempFolder: a scratch folder for tests that write files, removed with
// everything in it at the end of the test.
#pragma once
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Creates a uniquely named directory under /tmp and deletes it recursively on destruction; the
// helpers take names relative to it.
struct TempFolder {
    TempFolder() {
        // mkdtemp overwrites the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/kestrum-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    // A copy's destructor would remove the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            // Skips "." and "..", and hidden files with them; the order is unsorted.
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    // A file that cannot be opened reads as an empty string.
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string path;
};
