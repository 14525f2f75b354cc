// The "serve" loop of the test tools: a host check keeps one tool running
// and sends it one command line per input line (arguments split by tabs,
// UTF-8), so that it pays for starting a Wine program once. Each command's
// output is followed by "\n@rc N": the line break keeps the marker apart from
// output that does not end its line. The client is orvrig.Served.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <functional>
#include <string>
#include <vector>

#include "TestText.h"

// Runs command(argc, argv) for each input line until stdin ends; argv[0] is
// the program's name as in wmain, empty fields are skipped, and so are lines
// without any.
inline int ServeLines(const std::function<int(int argc, wchar_t** argv)>& command) {
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string line;
    char chunk[4096];
    while (fgets(chunk, sizeof chunk, stdin)) {
        line += chunk;
        if (line.back() != '\n' && !feof(stdin)) continue;
        std::vector<std::wstring> words = {self};
        size_t from = 0;
        while (from < line.size()) {
            size_t end = line.find_first_of("\t\r\n", from);
            if (end == std::string::npos) end = line.size();
            if (end > from) words.push_back(orvtest::Widen(line.substr(from, end - from)));
            from = end + 1;
        }
        line.clear();
        if (words.size() < 2) continue;
        std::vector<wchar_t*> argv;
        for (auto& w : words) argv.push_back(&w[0]);
        int rc = command((int)argv.size(), argv.data());
        // What the command wrote to stderr arrives before its marker.
        fflush(stdout);
        fflush(stderr);
        printf("\n@rc %d\n", rc);
        fflush(stdout);
    }
    return 0;
}
