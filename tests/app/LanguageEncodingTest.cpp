/*
 * Checks that language files yield the same UTF-8 text whichever encoding they were saved in, and
 * that the reader names the encoding it settled on. The fixtures start as UTF-8 text, are
 * converted with iconv or Qt, and are written to the test's folder. From there IniReader::readFile
 * gives the encoding label and LanguageTable::lookup the finished text, while other tests hand
 * bytes straight to TextDecoder::decode. The LanguageCheck rules for access keys and escapes are
 * tested here too.
 */
#include "app/IniReader.h"
#include "app/LanguageCheck.h"
#include "app/LanguageTable.h"
#include "app/TextDecoder.h"
#include "tests/support/PrivateLanguageFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringEncoder>

#include <iconv.h>

#include <fstream>
#include <iterator>
#include <optional>

using namespace vistrel;

namespace {

// `utf8` in the iconv encoding `to`, or nothing when some character has no place in it.
std::optional<std::string> iconvFromUtf8(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Four output bytes per input byte plus 16 is ample for the single-byte code pages used here.
    // If the room ever ran out, iconv would return -1 and the caller would get nothing.
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    // iconv moves the pointers and lowers the counts as it goes, so outLeft ends as the unused
    // room. The two UTF-8 bytes of "é" give a 24-byte buffer; in CP1252 one byte is written, 23
    // are left, and the resize keeps 24 - 23 = 1.
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// WriteBom puts the byte-order mark in front, FF FE for little endian and FE FF for big endian.
// The expected labels "with byte-order mark" depend on it.
std::string utf16(const std::string& utf8, QStringEncoder::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(QString::fromStdString(utf8));
    return bytes.toStdString();
}

// A file that cannot be read gives a label no test expects, so it fails as a plain mismatch
// instead of through an empty optional.
std::string encodingOf(const std::string& path) {
    const auto text = IniReader::readFile(path, LanguageTable::kSection);
    return text ? text->encoding : "(unreadable)";
}

using LanguageEncodingTest = PrivateLanguageFolder;

}  // namespace

// The shipped translations saved the ways Windows and Linux editors save them read alike.
TEST_F(LanguageEncodingTest, ShippedFilesReadTheSameInEveryEncoding) {
    const std::vector<std::string> keys = LanguageTable::keyList();
    for (const char* name : {"german.lng", "french.lng"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(VISTREL_LANG_SOURCE_DIR) + "/" + name, std::ios::binary);
        // The stream-buffer iterator copies the bytes as they are; a formatted istream_iterator
        // would drop blanks and line ends.
        const std::string original((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(original.empty());
        ASSERT_TRUE(TextDecoder::isValidUtf8(original));
        const std::optional<std::string> windows1252 = iconvFromUtf8(original, "CP1252");
        ASSERT_TRUE(windows1252) << "a character outside Windows-1252";
        ASSERT_FALSE(TextDecoder::isValidUtf8(*windows1252));  // so the legacy path is what reads it

        struct Form {
            const char* file;
            std::string bytes;
            const char* encoding;
        };
        // Both languages use these same five names, so the second pass overwrites the files of the
        // first.
        const Form forms[] = {
            {"utf8.lng", original, "UTF-8"},
            {"utf8bom.lng", "\xEF\xBB\xBF" + original, "UTF-8 with byte-order mark"},
            {"utf16le.lng", utf16(original, QStringEncoder::Utf16LE), "UTF-16LE with byte-order mark"},
            {"utf16be.lng", utf16(original, QStringEncoder::Utf16BE), "UTF-16BE with byte-order mark"},
            {"cp1252.lng", *windows1252, "Windows-1252 (detected)"},
        };
        // This loop also writes the files, so it has to run before the lookups below.
        for (const Form& form : forms)
            EXPECT_EQ(encodingOf(dir.write(form.file, form.bytes)), form.encoding) << form.file;
        int compared = 0;
        for (const std::string& key : keys) {
            // lookup answers with the key itself when it finds no text, so a result equal to the
            // key counts as a gap in the file.
            const std::string expected = LanguageTable::lookup(key, "utf8.lng");
            ASSERT_NE(expected, key) << "the shipped file lacks " << key;
            for (const Form& form : forms) {
                EXPECT_EQ(LanguageTable::lookup(key, form.file), expected) << form.file << " " << key;
                ++compared;
            }
        }
        EXPECT_EQ(compared, static_cast<int>(keys.size() * std::size(forms)));
    }
    EXPECT_EQ(LanguageTable::lookup("Video frame sizes", "cp1252.lng"), "Taille des images")
        << "the loop above ends with the French file";
}

// The same Russian bytes are saved three times: with the right CodePage key, with none, and with a
// wrong one. The first two must give the same texts, by different routes.
TEST_F(LanguageEncodingTest, RussianWindows1251WithAndWithoutItsCodePage) {
    struct Text {
        const char* key;
        const char* value;
    };
    const Text texts[] = {
        {"LanguageName", "Русский"},
        {"Camera", "&Камера"},
        {"Connect", "&Подключить"},
        {"Disconnect", "&Отключить"},
        {"Exit", "В&ыход"},
        {"Settings", "&Настройки"},
        {"Language", "&Язык"},
        {"Capture", "&Съёмка"},
        {"Help", "&Справка"},
        {"Start", "&Начать запись"},
        {"Pause", "&Пауза"},
        {"Zoom", "&Увеличение:"},
        {"Video frame sizes", "Размеры кадров видео:"},
        {"API Error", "Не удаётся создать изображение предварительного просмотра."},
        {"Error", "Ошибка"},
        {"VFW create file error", "Не удаётся создать видеофайл для записи."},
    };
    std::string body;
    for (const Text& t : texts) body += std::string(t.key) + "=" + t.value + "\r\n";
    // Section name, keys and line ends are ASCII, which CP1251 leaves unchanged, so converting the
    // whole file at once alters only the Russian letters.
    const std::optional<std::string> withKey = iconvFromUtf8("[Vistrel]\r\nCodePage=1251\r\n" + body, "CP1251");
    const std::optional<std::string> without = iconvFromUtf8("[Vistrel]\r\n" + body, "CP1251");
    const std::optional<std::string> wrongKey = iconvFromUtf8("[Vistrel]\r\nCodePage=1253\r\n" + body, "CP1251");
    ASSERT_TRUE(withKey && without && wrongKey);
    dir.write("key.lng", *withKey);
    dir.write("detected.lng", *without);
    dir.write("greek.lng", *wrongKey);
    EXPECT_EQ(encodingOf(dir.file("key.lng")), "Windows-1251 (CodePage key)");
    EXPECT_EQ(encodingOf(dir.file("detected.lng")), "Windows-1251 (detected)");
    // The file's own word outranks the detector, even when it is wrong.
    EXPECT_EQ(encodingOf(dir.file("greek.lng")), "Windows-1253 (CodePage key)");
    for (const Text& t : texts) {
        EXPECT_EQ(LanguageTable::lookup(t.key, "key.lng"), t.value) << t.key;
        EXPECT_EQ(LanguageTable::lookup(t.key, "detected.lng"), t.value) << t.key;
    }
    // "Ошибка" is stored as CE F8 E8 E1 EA E0. Read as Windows-1253, as the file demands, these
    // bytes are the Greek letters "Ξψθακΰ".
    EXPECT_NE(LanguageTable::lookup("Error", "greek.lng"), "Ошибка");
}

// How the reader treats line ends, repeated sections and byte-order marks: as the Windows profile functions do.
TEST_F(LanguageEncodingTest, ReaderRules) {
    struct Case {
        const char* rule;
        std::string file;
        const char* key;
        const char* expected;
    };
    // Where the expected text equals the key, as for "C", the rule is that nothing is found. The
    // UTF-16 row passes an explicit length because its text holds zero bytes, at which a plain
    // literal would end.
    const Case cases[] = {
        {"a lone CR ends a line", "[Vistrel]\rStart=Go\rExit=Out\r", "Exit", "Out"},
        {"a lone CR ends a line, first key", "[Vistrel]\rStart=Go\rExit=Out", "Start", "Go"},
        {"a stray CR in a CRLF file does not glue lines", "[Vistrel]\r\nStart=Go\rStop=Halt\r\n", "Start", "Go"},
        {"the line after a stray CR is a line", "[Vistrel]\r\nStart=Go\rStop=Halt\r\n", "Stop", "Halt"},
        {"CR CR LF is two line ends", "[Vistrel]\r\r\nStart=Go\r\r\n", "Start", "Go"},
        {"only the first of two sections", "[Vistrel]\nA=1\n[Other]\nB=2\n[VISTREL]\nC=3\nA=4\n", "C", "C"},
        {"the first section still wins", "[Vistrel]\nA=1\n[Other]\nB=2\n[VISTREL]\nC=3\nA=4\n", "A", "1"},
        {"a section after a foreign one", "[Other]\nA=0\n[vistrel]\nA=1\n", "A", "1"},
        {"blanks of every kind", "[Vistrel]\n \t\v\fA \t= \t\v\f1 \t\f\v\r\n", "A", "1"},
        {"double quotes in a pair", "[Vistrel]\nA=\" 1 \"\n", "A", " 1 "},
        {"single quotes in a pair", "[Vistrel]\nA=' 1 '\n", "A", " 1 "},
        {"quotes of two kinds are no pair", "[Vistrel]\nA=\"1'\n", "A", "\"1'"},
        {"comments", "[Vistrel]\n; A=comment\nA=1\n", "A", "1"},
        {"the first of duplicate keys", "[Vistrel]\nA=1\na=2\n", "A", "1"},
        {"header with blanks and text after ]", "[  Vistrel  ] old header\nA=1\n", "A", "1"},
        {"header without ]", "[Vistrel\nA=1\n", "A", "1"},
        {"UTF-8 byte-order mark before the header", "\xEF\xBB\xBF[Vistrel]\nA=1\n", "A", "1"},
        {"UTF-16LE with CR-only lines", std::string("\xFF\xFE[\0V\0i\0s\0t\0r\0e\0l\0]\0\r\0A\0=\0\xE4\0\r\0", 28), "A",
         "ä"},
        {"the first = splits", "[Vistrel]\nA = b = c\n", "A", "b = c"},
    };
    for (const Case& c : cases) {
        dir.write("rules.lng", c.file);
        EXPECT_EQ(LanguageTable::lookup(c.key, "rules.lng"), c.expected) << c.rule;
    }
}

// Bytes an encoding cannot read show as U+FFFD and the rest of the text survives.
TEST(TextDecoder, UndecodableBytesBecomeReplacementMarks) {
    // A codePage of 0 means that the file names none. A null text marks a row where only the
    // fallback is checked, not the exact result.
    struct Case {
        const char* what;
        std::string bytes;
        int codePage;
        const char* text;
        const char* encoding;
    };
    // Some literals are split because a hex escape swallows every hex digit that follows: "\xFE"
    // and "A" must not become one escape. The odd tail reads A from 41 00 and has a single byte
    // left, which gives one mark. The pair D83D DE00 is 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600,
    // F0 9F 98 80 in UTF-8.
    const Case cases[] = {
        {"odd UTF-16 tail",
         std::string("\xFF\xFE"
                     "A\0B",
                     5),
         0, "A\xEF\xBF\xBD", "UTF-16LE with byte-order mark"},
        {"lone surrogate",
         std::string("\xFF\xFE\x00\xD8"
                     "A\0",
                     6),
         0,
         "\xEF\xBF\xBD"
         "A",
         "UTF-16LE with byte-order mark"},
        {"surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), 0, "\xF0\x9F\x98\x80",
         "UTF-16BE with byte-order mark"},
        {"byte 0x81 undefined in Windows-1252", "a\x81z\x80", 1252, "a\xEF\xBF\xBDz\xE2\x82\xAC",
         "Windows-1252 (CodePage key)"},
        {"bad byte after a UTF-8 mark",
         "\xEF\xBB\xBFGr\xF6\xC3\x9F"
         "e",
         0,
         "Gr\xEF\xBF\xBD\xC3\x9F"
         "e",
         "UTF-8 with byte-order mark"},
        {"Shift-JIS through its code page", "\x93\xfa\x96\x7b", 932, "日本", "Windows-932 (CodePage key)"},
        {"an unknown code page falls back",
         "Gr\xF6\xDF"
         "e",
         99999, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const DecodedText decoded = TextDecoder::decode(c.bytes, c.codePage);
        // With an unknown code page the label must not credit the CodePage key, and the output
        // must still be valid UTF-8; which encoding was picked instead is left open.
        if (!c.text) {
            EXPECT_EQ(decoded.encoding.find("CodePage"), std::string::npos) << c.what;
            EXPECT_TRUE(TextDecoder::isValidUtf8(decoded.utf8)) << c.what;
            continue;
        }
        EXPECT_EQ(decoded.utf8, c.text) << c.what;
        EXPECT_EQ(decoded.encoding, c.encoding) << c.what;
    }
    EXPECT_TRUE(TextDecoder::isKnownCodePage(1251));
    EXPECT_FALSE(TextDecoder::isKnownCodePage(99999));
    // Decoded naively, C0 AF would be 2F, a slash that fits in one byte; ED A0 80 would be U+D800;
    // and F4 90 80 80 would be U+110000, one past the last code point.
    EXPECT_FALSE(TextDecoder::isValidUtf8("\xC0\xAF"));                  // overlong
    EXPECT_FALSE(TextDecoder::isValidUtf8("\xED\xA0\x80"));              // surrogate
    EXPECT_FALSE(TextDecoder::isValidUtf8("abcdefgh\xF4\x90\x80\x80"));  // beyond U+10FFFF
    EXPECT_TRUE(TextDecoder::isValidUtf8("abcdefghijklmnop\xC3\xA4z\xF0\x9F\x98\x80"));
}

// The access key is the character after the first single ampersand, in lower case even beyond
// ASCII. A doubled ampersand is skipped as a pair, so "A && &B" gives b, and one at the very end
// marks nothing.
TEST(LanguageCheckRules, AccessKeysAndEscapes) {
    EXPECT_EQ(LanguageCheck::accessKey("&Ende"), "e");
    EXPECT_EQ(LanguageCheck::accessKey("Ü&ber"), "b");
    EXPECT_EQ(LanguageCheck::accessKey("&Über"), "ü");
    EXPECT_EQ(LanguageCheck::accessKey("Drag && drop"), "");
    EXPECT_EQ(LanguageCheck::accessKey("A && &B"), "b");
    EXPECT_EQ(LanguageCheck::accessKey("end&"), "");

    struct Case {
        const char* raw;
        size_t faults;
    };
    // The raw text is what the file holds, so "\\n" here is a backslash and an n. Only \n and \r\n
    // pass as line breaks: \r alone, a capital letter, a doubled backslash before n and a
    // backslash at the end each count one fault. Another letter, as in c:\temp, is ordinary text.
    const Case cases[] = {
        {"Line 1\\nLine 2", 0}, {"a\\r\\nb", 0}, {"c:\\temp", 0}, {"Line 1\\NLine 2", 1}, {"a\\Rb", 1},
        {"ends in \\", 1},      {"a\\\\nb", 1},  {"a\\rb", 1},    {"a\\n\\rb", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageCheck::escapeFaults(c.raw).size(), c.faults) << c.raw;
}

// Code pages whose converters hold a letter back for a combining mark still map every byte,
// ASCII included, and keep the marks as combining characters.
TEST(TextDecoder, CodePagesWithCombiningMarksReadEveryByte) {
    const struct {
        int codePage;
        std::string bytes;
        const char* text;
    } cases[] = {
        // "Tiếng Việt": ê (0xEA) with a combining acute (0xEC), ê with a dot below (0xF2).
        {1258, "[Vistrel]\r\nLanguageName=Ti\xEA\xECng Vi\xEA\xF2t",
         "[Vistrel]\r\nLanguageName=Ti\xC3\xAA\xCC\x81ng Vi\xC3\xAA\xCC\xA3t"},
        // "עברית" and bet with a qamats (0xC8), which the converter would join.
        {1255, "[Vistrel]\r\nLanguageName=\xF2\xE1\xF8\xE9\xFA \xE1\xC8",
         "[Vistrel]\r\nLanguageName=\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA \xD7\x91\xD6\xB8"},
    };
    for (const auto& c : cases) {
        const DecodedText decoded = TextDecoder::decode(c.bytes, c.codePage);
        EXPECT_EQ(decoded.utf8, c.text) << c.codePage;
        EXPECT_EQ(decoded.encoding, "Windows-" + std::to_string(c.codePage) + " (CodePage key)");
        std::string ascii;
        for (char byte = 0x20; byte < 0x7F; ++byte) ascii += byte;
        // The byte FF makes the text invalid as UTF-8, so the 95 printable ASCII characters really
        // pass through the code page. Only they are compared, since what FF turns into differs
        // between code pages.
        EXPECT_EQ(TextDecoder::decode(ascii + "\xFF", c.codePage).utf8.substr(0, ascii.size()), ascii) << c.codePage;
    }
}

// A few letters do not let the detector tell Danish from Hebrew: valid Windows-1252 wins then,
// and says that it was assumed. Enough letters of another code page still decide.
TEST(TextDecoder, ShortTextsValidInWindows1252AreReadAsWindows1252) {
    // Three letters beyond ASCII are all the evidence there is, and no CodePage key helps, so the
    // label must admit the assumption.
    const DecodedText danish = TextDecoder::decode("[Vistrel]\r\nLanguageName=Dansk \xF8\xE6\xE5\r\n", 0);
    EXPECT_EQ(danish.utf8, "[Vistrel]\r\nLanguageName=Dansk \xC3\xB8\xC3\xA6\xC3\xA5\r\n");
    EXPECT_EQ(danish.encoding, "Windows-1252 (assumed: too few letters to detect)");

    const std::optional<std::string> russian = iconvFromUtf8(
        "[Vistrel]\r\nLanguageName=Русский\r\nStart=Начать запись\r\nStop=Остановить запись\r\n", "CP1251");
    ASSERT_TRUE(russian);
    EXPECT_EQ(TextDecoder::decode(*russian, 0).encoding, "Windows-1251 (detected)");
}
