/*
 * Checks one language file against the key list of LanguageTable and gathers what a translator
 * should fix in a Report. checkFile reads the file through IniReader, notes faults of the section
 * and the code page, and hands the section's entries to a Checker. The Checker's constructor sorts
 * them into texts by key and reports repeated and unknown keys on the way; the passes for missing
 * keys and access keys then work on those texts. Findings stand in the shared Report in the order
 * the passes run, with the extra checks last.
 */
#include "app/LanguageCheck.h"

#include "app/IniReader.h"
#include "app/LanguageTable.h"
#include "app/TextDecoder.h"

#include <QString>

#include <algorithm>
#include <map>
#include <set>

namespace vistrel::LanguageCheck {

namespace {

// The texts of one file as the program would show them (escapes replaced), by key; keys
// without a value are absent.
using Texts = std::map<std::string, std::string>;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The search goes on behind the inserted text, so a replacement that itself holds `from` is not
// replaced again. `from` must not be empty: it would be found at every position and the loop would
// not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

// As LanguageTable::lookup shows a value.
std::string shown(const std::string& raw) { return replaceAll(replaceAll(raw, "\\r", "\r"), "\\n", "\n"); }

class Checker {
public:
    // Keeps references to both arguments, which must outlive the checker. Keys are compared in
    // lower case: "CANCEL=Abbruch" fills raw_["cancel"] and, through known_, texts_["Cancel"], the
    // spelling the later passes look up.
    Checker(const std::vector<IniReader::Entry>& entries, Report& report) : entries_(entries), report_(report) {
        for (const std::string& key : LanguageTable::keyList()) known_[lowerAscii(key)] = key;
        // IniReader uses this key itself and the key list does not hold it; without this line a
        // file that names its code page would get an "unknown key" finding.
        known_[lowerAscii(IniReader::kCodePageKey)] = IniReader::kCodePageKey;
        // The reader takes the first value of a key; so does the check.
        for (const IniReader::Entry& entry : entries_) {
            const std::string id = lowerAscii(entry.key);
            // Asks whether the key was seen, not whether it had a value: after an empty "Cancel="
            // a second "Cancel=Abbruch" still counts as a repeat and Cancel is reported missing,
            // just as findValue stops at the empty first value.
            if (raw_.count(id)) {
                add("key given twice", quoted(entry.key) + ": only the first value is read");
                continue;
            }
            raw_[id] = entry.value;
            if (!known_.count(id))
                add("unknown key", quoted(entry.key) + " is not a key the program asks for (a typo?)");
        }
        // raw_[id] adds an empty value for a known key the file lacks, so absent and empty keys
        // alike stay out of texts_. This has to follow the loop above, whose count() would take
        // such an addition for a key already read.
        for (const auto& [id, key] : known_)
            if (!raw_[id].empty()) texts_[key] = shown(raw_[id]);
    }

    const Texts& texts() const { return texts_; }

    void missingKeys() {
        for (const std::string& key : LanguageTable::keyList())
            if (!texts_.count(key)) add("missing key", quoted(key) + " (the program shows the English key)");
    }

    // Goes through the raw entries because the escapes in texts_ are already replaced. Repeated
    // and unknown keys are therefore checked too.
    void escapes() {
        for (const IniReader::Entry& entry : entries_)
            for (const std::string& fault : escapeFaults(entry.value))
                add("broken escape", quoted(entry.key) + ": " + fault);
    }

    void accessKeys() {
        std::set<std::string> reported;  // the same clash in two groups is told once
        for (const LanguageTable::KeyGroup& group : LanguageTable::keyGroups()) {
            if (!group.accessKeys) continue;
            std::map<std::string, std::vector<std::string>> byLetter;
            for (const char* key : group.keys) {
                const auto text = texts_.find(key);
                if (text == texts_.end()) continue;
                // Texts without an access key gather under the empty letter, which the loop below
                // passes over.
                auto& keys = byLetter[accessKey(text->second)];
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
            }
            for (const auto& [letter, keys] : byLetter) {
                if (letter.empty() || keys.size() < 2) continue;
                std::string clash =
                    "Alt+" + QString::fromStdString(letter).toUpper().toStdString() + " in the " + group.place + ":";
                std::string who;
                for (const std::string& key : keys)
                    who += (who.empty() ? " " : ", ") + quoted(key) + " (" + texts_.at(key) + ")";
                // The id is the letter plus the sorted keys, so the order within a group does not
                // matter. If Camera and View both use K, the three main window groups build the
                // same id and the first one is told; a clash with one more key has another id and
                // is told as well.
                std::vector<std::string> sorted = keys;
                std::sort(sorted.begin(), sorted.end());
                std::string id = letter;
                for (const std::string& key : sorted) id += "\n" + key;
                if (reported.insert(id).second) add("access key", clash + who);
            }
        }
    }

private:
    void add(const char* kind, std::string text) { report_.findings.push_back({kind, std::move(text)}); }

    const std::vector<IniReader::Entry>& entries_;
    Report& report_;
    std::map<std::string, std::string> known_;  // lower-case key -> key as the program spells it
    std::map<std::string, std::string> raw_;    // lower-case key -> first value in the file
    Texts texts_;
};

}  // namespace

std::string accessKey(const std::string& text) {
    const QString value = QString::fromStdString(text);
    // Ends one short of the last character, since a final "&" has no letter after it.
    for (qsizetype i = 0; i + 1 < value.size(); ++i) {
        if (value[i] != u'&') continue;
        // Steps over both halves of "&&", or the second would be taken for a mark: "Save && &Exit"
        // gives "e".
        if (value[i + 1] == u'&') {
            ++i;
            continue;
        }
        // A character outside the basic plane takes two UTF-16 units, and half of it would not
        // convert to UTF-8.
        const qsizetype length = value[i + 1].isHighSurrogate() && i + 2 < value.size() ? 2 : 1;
        return value.mid(i + 1, length).toCaseFolded().toStdString();
    }
    return {};
}

std::vector<std::string> escapeFaults(const std::string& raw) {
    std::vector<std::string> faults;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') continue;
        const char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
        if (next == '\0') {
            faults.emplace_back("a lone \"\\\" ends the value");
        } else if (next == '\\' && i + 2 < raw.size() && (raw[i + 2] == 'n' || raw[i + 2] == 'r')) {
            // Only the second backslash and the letter form the escape that lookup replaces. The
            // extra step passes that second backslash, which for "\\r" would otherwise be reported
            // once more as a "\r" without "\n".
            faults.push_back("\"\\\\" + std::string(1, raw[i + 2]) + "\" leaves a backslash before the line break");
            ++i;
        } else if (next == 'N' || next == 'R') {
            faults.push_back("\"\\" + std::string(1, next) + "\" is no escape: write it in lower case");
        } else if (next == 'r' && raw.compare(i + 2, 2, "\\n") != 0) {
            // The position i + 2 is at most the string's length, which compare accepts; a "\r" at
            // the very end is compared with an empty rest and so reported.
            faults.emplace_back("\"\\r\" without \"\\n\" after it: a line break is \"\\r\\n\" or \"\\n\"");
        }
    }
    return faults;
}

Report checkFile(const std::string& path, const std::vector<ExtraCheck>& extraChecks) {
    Report report;
    report.path = path;
    const std::optional<DecodedText> text = IniReader::readFile(path, LanguageTable::kSection);
    if (!text) return report;
    report.readable = true;
    report.encoding = text->encoding;
    const std::string section = LanguageTable::kSection;
    // A missing section does not end the check: the entries are then empty and the listed keys are
    // all reported missing as well.
    if (const int sections = IniReader::countSections(text->utf8, section); sections == 0) {
        report.findings.push_back({"no section", "the file has no [" + section + "] section"});
    } else if (sections > 1) {
        report.findings.push_back({"ignored section", "[" + section + "] appears " + std::to_string(sections) +
                                                          " times: only the first is read"});
    }
    const std::string codePage = IniReader::findValue(text->utf8, section, IniReader::kCodePageKey);
    if (!codePage.empty() && !TextDecoder::isKnownCodePage(TextDecoder::parseCodePage(codePage)))
        report.findings.push_back(
            {"unknown code page", "CodePage=" + codePage + " is no code page this program reads"});

    const std::vector<IniReader::Entry> entries = IniReader::entries(text->utf8, section);
    Checker checker(entries, report);
    if (const auto name = checker.texts().find("LanguageName"); name != checker.texts().end())
        report.languageName = name->second;
    checker.missingKeys();
    checker.escapes();
    checker.accessKeys();
    // The extra checks get the path rather than the parsed entries, and are not reached for an
    // unreadable file. An empty function in the list would throw when called.
    for (const ExtraCheck& check : extraChecks)
        for (LanguageFinding& finding : check(path)) report.findings.push_back(std::move(finding));
    return report;
}

}  // namespace vistrel::LanguageCheck
