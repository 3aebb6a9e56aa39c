// Times LanguageTable::lookup on a language file of about 100 KB: the first key of the
// file, the last one and a key the file lacks (the whole file is read), in the file's
// encodings: UTF-8, UTF-8 with a byte-order mark, UTF-16LE with a byte-order mark and
// Windows-1252 (found by detection). Every lookup reads the file, as the program does.
//
// Usage: vistrel_language_bench [rounds]

#include "app/LanguageTable.h"
#include "tests/support/TempFolder.h"

#include <QString>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vistrel;

namespace {

// About 100 KB of German-looking text: 1,100 keys of about 100 bytes each.
std::string makeFileText() {
    std::string text = "; Benchmark-Datei\n[Vistrel]\nLanguageName=Deutsch\n";
    for (int i = 0; i < 1100; ++i) {
        text += "Schlüssel Nummer " + std::to_string(i) + "=Größe der Bilder, Übergröße, Maßstab " + std::to_string(i) +
                " für Äpfel und Öfen\n";
    }
    text += "Last key=Größe der Bilder\n";
    return text;
}

std::string encode(const std::string& utf8, const std::string& form) {
    const QString text = QString::fromUtf8(utf8);
    if (form == "UTF-8") return utf8;
    if (form == "UTF-8 BOM") return "\xEF\xBB\xBF" + utf8;
    if (form == "UTF-16LE BOM") {
        std::string bytes = "\xFF\xFE";
        for (QChar c : text) {
            bytes += static_cast<char>(c.unicode() & 0xFF);
            bytes += static_cast<char>(c.unicode() >> 8);
        }
        return bytes;
    }
    return text.toLatin1().toStdString();  // the text holds only Latin-1 letters: Windows-1252 as well
}

double microsecondsPerLookup(const std::string& key, const std::string& file, int rounds) {
    std::vector<double> times;
    for (int r = 0; r < 5; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            if (LanguageTable::lookup(key, file).empty()) std::abort();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count() / rounds);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];  // median of five runs
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    const TempFolder temp;
    if (temp.path().empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string& folder = temp.path();
    LanguageTable::setLanguageFolder(folder);
    const std::string text = makeFileText();
    std::printf("%-14s %8s %12s %12s %12s   %s\n", "encoding", "bytes", "first key", "last key", "missing key",
                "(microseconds per lookup, median of 5 x rounds)");
    for (const std::string form : {"UTF-8", "UTF-8 BOM", "UTF-16LE BOM", "Windows-1252"}) {
        const std::string bytes = encode(text, form);
        temp.write("bench.lng", bytes);
        const std::string found = LanguageTable::lookup("Last key", "bench.lng");
        std::printf("%-14s %8zu %12.1f %12.1f %12.1f   last key reads \"%s\"\n", form.c_str(), bytes.size(),
                    microsecondsPerLookup("LanguageName", "bench.lng", rounds),
                    microsecondsPerLookup("Last key", "bench.lng", rounds),
                    microsecondsPerLookup("No such key", "bench.lng", rounds), found.c_str());
    }
    return 0;
}
