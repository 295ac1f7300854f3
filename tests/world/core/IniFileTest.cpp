/*
 * Tests IniFile, a reader and writer of sectioned key=value text, against an in-memory or
 * directory-backed file system that BoundHost installs for the length of a test. The cases cover
 * parsing an edge-case fixture and the exact bytes Save writes. They check that those bytes stay
 * fixed across repeated save and load cycles, that setters replace a value regardless of case or
 * else append one, and that relative names resolve below the resource root. They also load every
 * truncated prefix, compare lookups on generated text with a reference map, and check NameHash.
 * Load needs a bound file system; without one it fails and leaves no sections.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/DirectoryFileSystem.h"
#include "platform/host/MemoryFileSystem.h"
#include "tests/support/world/BoundHost.h"
#include "tests/support/world/CommaLocale.h"
#include "world/core/IniFile.h"

namespace {

namespace fs = std::filesystem;
using quor::IniFile;

// Every edge the reader has: blanks around a header, a header without its bracket,
// keys without values, a lone "=", comments, "=" inside a value, a repeated section in
// another case, duplicate keys, a one-character line, bare CR and LF line ends and no
// line end at the end.
const char kFixture[] =
    "a=1\r\n"
    "  [Main]\t \r\n"
    "speed = 1.5\n"
    "[Main\r\n"
    "flag\r"
    "=5\r\n"
    "\r\n"
    "// comment=1\r\n"
    "; comment=2\r\n"
    "x\r\n"
    "key = value with = sign\r\n"
    "[Other]\r\n"
    "y=\r\n"
    "[main]\r\n"
    "dup=1\r\n"
    "dup=2\r\n"
    "\xC4\xA3=\xD0\xCD\r\n"
    "tail = end";

// The exact bytes Save writes for kFixture. Every line ends in CRLF and spaces around the first
// "=" are gone. The pairs of the later "[main]" header are merged into Main. Comment lines, the
// lone "=5" line and the one-character "x" line are dropped, and the unclosed "[Main" becomes a
// key with an empty value. The unnamed section comes first without a header, and each section is
// followed by a blank line.
const char kSaved[] =
    "a=1\r\n"
    "\r\n"
    "[Main]\r\n"
    "speed=1.5\r\n"
    "[Main=\r\n"
    "flag=\r\n"
    "key=value with = sign\r\n"
    "dup=1\r\n"
    "dup=2\r\n"
    "\xC4\xA3=\xD0\xCD\r\n"
    "tail=end\r\n"
    "\r\n"
    "[Other]\r\n"
    "y=\r\n"
    "\r\n";

// Opened in binary mode so CR and LF bytes are compared exactly as written, with no platform
// newline translation.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One directory per test, named after the running test and wiped first, so files left by an
// earlier run cannot make a Load succeed or change what Save overwrites.
fs::path TestDir() {
    const fs::path dir = fs::path(QUOR_BINARY_DIR) / "inifile_test" /
                         testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(IniFile, ReadsTheEdgeLines) {
    auto mem = std::make_unique<quor::host::MemoryFileSystem>();
    // sizeof minus one drops the array's terminating NUL. The file is stored in lower case with a
    // backslash but opened below with upper case and a forward slash, so Load succeeding shows the
    // lookup matches across both differences.
    mem->AddFile("cfg\\test.ini", std::string_view(kFixture, sizeof(kFixture) - 1));
    quor::test::BoundHost bound(std::move(mem));
    IniFile ini("CFG/Test.ini");
    ASSERT_TRUE(ini.Load());
    // Three sections, not four: the unnamed one, Main with the pairs of the later "[main]" header
    // merged in, and Other. The unclosed "[Main" line is not a header.
    ASSERT_EQ(ini.Sections().size(), 3u);
    EXPECT_EQ(ini.Sections()[0].name, "");
    EXPECT_EQ(ini.Sections()[1].name, "Main");
    EXPECT_EQ(ini.Sections()[2].name, "Other");
    EXPECT_STREQ(ini.GetString("", "a", "?"), "1");
    // Section and key lookups both ignore ASCII case.
    EXPECT_FLOAT_EQ(ini.GetFloat("MAIN", "SPEED", 0), 1.5f);
    // The unclosed header line is read as a pair whose key is "[Main" and whose value is empty.
    EXPECT_TRUE(ini.HasKey("main", "[Main"));
    EXPECT_STREQ(ini.GetString("main", "[main", "?"), "");
    // "flag" ends in a bare CR, which counts as a line end. The following "=5" is therefore its
    // own line with an empty key, and no pair is stored for it.
    EXPECT_TRUE(ini.HasKey("Main", "flag"));
    EXPECT_FALSE(ini.HasKey("Main", "x"));  // shorter than 2: skipped
    EXPECT_FALSE(ini.HasKey("Main", "5"));
    EXPECT_FALSE(ini.HasKey("Main", "// comment"));
    EXPECT_STREQ(ini.GetString("Main", "key", "?"), "value with = sign");
    EXPECT_EQ(ini.GetInt("Main", "dup", 0), 1);  // the first of duplicates
    // Bytes above 0x7F in keys and values are kept as they are.
    EXPECT_STREQ(ini.GetString("Main", "\xC4\xA3", "?"), "\xD0\xCD");
    // The last line has no line end but is still read, with the spaces around "=" trimmed.
    EXPECT_STREQ(ini.GetString("Main", "tail", "?"), "end");
    EXPECT_TRUE(ini.HasSection("OTHER"));
    EXPECT_FALSE(ini.HasSection("Missing"));
    EXPECT_EQ(ini.GetInt("Missing", "a", 42), 42);
    EXPECT_EQ(ini.GetInt("Main", "missing", 43), 43);
    EXPECT_EQ(bound.host.files->OpenFileCount(), 0);  // the file was closed again
}

TEST(IniFile, SurvivesThreeSaveLoadCyclesUnchanged) {
    const fs::path dir = TestDir();
    // The fixture is written in binary so its mixed CR, LF and CRLF endings reach Load unchanged.
    std::ofstream(dir / "edge.ini", std::ios::binary) << std::string(kFixture, sizeof(kFixture) - 1);
    quor::test::BoundHost bound(std::make_unique<quor::host::DirectoryFileSystem>(dir.string()));
    const std::string path = (dir / "edge.ini").string();

    // Loaded once from the original fixture as the reference. Each cycle compares a fresh reload
    // against it, section by section and pair by pair, so anything Save drops or alters shows up.
    IniFile first(path);
    ASSERT_TRUE(first.Load());
    // The first cycle rewrites the fixture. The second and third rewrite a file that already holds
    // kSaved, so the saved form must be a fixed point of Load followed by Save.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        IniFile ini(path);
        ASSERT_TRUE(ini.Load());
        ASSERT_TRUE(ini.Save());
        EXPECT_EQ(ReadAll(dir / "edge.ini"), std::string(kSaved));
        // Text returns the same bytes that Save wrote to disk.
        EXPECT_EQ(ini.Text(), std::string(kSaved));
        IniFile again(path);
        ASSERT_TRUE(again.Load());
        ASSERT_EQ(again.Sections().size(), first.Sections().size());
        for (std::size_t s = 0; s < first.Sections().size(); ++s) {
            const auto& a = first.Sections()[s];
            const auto& b = again.Sections()[s];
            EXPECT_EQ(a.name, b.name);
            ASSERT_EQ(a.pairs.size(), b.pairs.size());
            for (std::size_t p = 0; p < a.pairs.size(); ++p) {
                EXPECT_EQ(a.pairs[p].key, b.pairs[p].key);
                EXPECT_EQ(a.pairs[p].value, b.pairs[p].value);
            }
        }
    }
}

TEST(IniFile, SettersAppendOrReplace) {
    const fs::path dir = TestDir();
    quor::test::BoundHost bound(std::make_unique<quor::host::DirectoryFileSystem>(dir.string()));
    IniFile ini((dir / "new.ini").string());
    // A failed Load still leaves a usable empty object that the setters can fill.
    EXPECT_FALSE(ini.Load());  // missing file
    ini.SetString("Grass", "Tex", "a.dds");
    ini.SetInt("grass", "Count", -3);
    // Replaces the value of the existing Tex pair in place. The saved text keeps the spelling
    // "Grass" and "Tex" from the first set, not "GRASS" and "tex".
    ini.SetString("GRASS", "tex", "b.dds");
    // Set last, yet the unnamed section is written first and without a header, as the expected
    // bytes show.
    ini.SetString("", "top", "1");
    {
        quor::test::CommaLocale comma;  // when available: "%f" must still use a point
        ini.SetFloat("Grass", "Size", 1.5f);
    }
    EXPECT_STREQ(ini.GetString("grass", "TEX", ""), "b.dds");
    EXPECT_EQ(ini.GetInt("Grass", "count", 0), -3);
    // "%f" gives six decimals, so 1.5 is stored as "1.500000".
    EXPECT_STREQ(ini.GetString("Grass", "Size", ""), "1.500000");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadAll(dir / "new.ini"),
              "top=1\r\n\r\n[Grass]\r\nTex=b.dds\r\nCount=-3\r\nSize=1.500000\r\n\r\n");
    IniFile back((dir / "new.ini").string());
    ASSERT_TRUE(back.Load());
    EXPECT_STREQ(back.GetString("", "top", ""), "1");
    EXPECT_FLOAT_EQ(back.GetFloat("grass", "size", 0), 1.5f);

    IniFile nowhere((dir / "no" / "such" / "dir.ini").string());
    // Save creates no missing directories and reports false when the path cannot be opened.
    EXPECT_FALSE(nowhere.Save());
}

TEST(IniFile, SaveWritesWhereLoadReads) {
    // A relative name lies below the resource root for both, whatever the working directory.
    const fs::path dir = TestDir();
    // The directory is spelled "Config"; both names below must land in it despite the differing
    // case and separators.
    fs::create_directories(dir / "Config");
    quor::test::BoundHost bound(std::make_unique<quor::host::DirectoryFileSystem>(dir.string()));
    for (const char* name : {"config\\rel.ini", "Config/rel.ini"}) {
        IniFile ini(name);
        ini.SetInt("Main", "n", 7);
        ASSERT_TRUE(ini.Save()) << name;
        EXPECT_EQ(ReadAll(dir / "Config" / "rel.ini"), "[Main]\r\nn=7\r\n\r\n") << name;
        IniFile back(name);
        ASSERT_TRUE(back.Load()) << name;
        EXPECT_EQ(back.GetInt("main", "N", 0), 7) << name;
        // Removed so the next name's Save creates the file afresh and Load cannot read the
        // previous iteration's file.
        fs::remove(dir / "Config" / "rel.ini");
    }
}

TEST(IniFile, EveryPrefixLoads) {
    // Text has no length fields: any cut is still a file, and nothing may read past it.
    auto mem = std::make_unique<quor::host::MemoryFileSystem>();
    quor::host::MemoryFileSystem* files = mem.get();
    quor::test::BoundHost bound(std::move(mem));
    const std::string text(kFixture, sizeof(kFixture) - 1);
    // n runs from 0, an empty file, to the whole fixture, so cuts fall inside headers, keys,
    // values and between CR and LF.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        files->AddFile("cut.ini", std::string_view(text.data(), n));
        IniFile ini("cut.ini");
        EXPECT_TRUE(ini.Load()) << n;
    }
}

// Lookups against a scan of the text's lines in order: the first key of a name wins, in any
// case; names whose hashes collide ("ab" and "b]": 97 x 5 + 98 = 98 x 5 + 93) stay apart.
TEST(IniFile, LookupsFindTheFirstPairOfANameAsAScanDoes) {
    auto mem = std::make_unique<quor::host::MemoryFileSystem>();
    quor::host::MemoryFileSystem* files = mem.get();
    quor::test::BoundHost bound(std::move(mem));
    // Seven characters with upper- and lower-case pairs and three punctuation marks. Names of one
    // to three of them repeat often, differ only in case, and include colliding pairs such as "ab"
    // and "b]".
    const char alphabet[] = "abAB]\\^";
    std::mt19937 random(7);
    struct Line {
        std::string section, key, value;
    };
    std::vector<Line> lines;
    std::string text;
    std::string section;
    // 3000 lines. kind 0, one draw in 20, starts a new section with the drawn name; every other
    // line is a pair.
    for (int i = 0; i < 3000; ++i) {
        const unsigned kind = random() % 20;
        const std::size_t length = 1 + random() % 3;
        std::string name;
        for (std::size_t c = 0; c < length; ++c) {
            const unsigned pick = random() % (sizeof alphabet - 1);
            name += alphabet[pick];
        }
        if (kind == 0) {
            section = name;
            text += "[" + name + "]\r\n";
            continue;
        }
        // The value is the line number, so each value is unique and shows exactly which line a
        // lookup answered from.
        const std::string value = std::to_string(i);
        text += name + "=" + value + "\r\n";
        lines.push_back({section, name, value});
    }
    files->AddFile("many.ini", text);
    IniFile ini("many.ini");
    ASSERT_TRUE(ini.Load());
    auto lower = [](std::string s) {
        // Folds only ASCII A to Z, which is enough for this alphabet.
        for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        return s;
    };
    std::map<std::pair<std::string, std::string>, std::string> first;
    // emplace does not overwrite, so the map keeps the value of the first pair for each
    // case-folded section and key, which is the answer a top-down scan gives. Pairs before the
    // first header fall under the empty section name.
    for (const Line& l : lines) first.emplace(std::pair(lower(l.section), lower(l.key)), l.value);
    std::size_t asked = 0;
    for (const Line& l : lines) {
        const auto& want = first.at({lower(l.section), lower(l.key)});
        // The default is nullptr, so a pair the reader lost makes ASSERT_STREQ fail instead of
        // matching a default.
        ASSERT_STREQ(ini.GetString(l.section.c_str(), l.key.c_str(), nullptr), want.c_str()) << l.section << " " << l.key;
        // The same through the section found once.
        ASSERT_STREQ(IniFile::GetString(ini.FindSection(l.section.c_str()), l.key.c_str(), nullptr), want.c_str());
        ++asked;
    }
    // Each line is a pair with probability 19 in 20, so well over 2000 lookups are expected out of
    // 3000.
    EXPECT_GT(asked, 2000u);
    EXPECT_EQ(ini.GetString("none", "ab", nullptr), nullptr);
    EXPECT_EQ(ini.FindSection("none"), nullptr);
    // The static overload accepts the null section that FindSection returns for a missing name and
    // gives back the default.
    EXPECT_EQ(IniFile::GetInt(ini.FindSection("none"), "ab", -5), -5);
    // The colliding pair really does share a hash, so the lookups above prove that equal hashes do
    // not merge different names.
    EXPECT_EQ(IniFile::NameHash("ab", 2), IniFile::NameHash("b]", 2));
}

TEST(IniFile, WithoutAFileSystemLoadFails) {
    // Removes the bound interfaces, so IniFile has no file system to read through.
    quor::ResetInterfaces();
    IniFile ini("x.ini");
    EXPECT_FALSE(ini.Load());
    EXPECT_TRUE(ini.Sections().empty());
}

TEST(IniFile, NameHash) {
    // 'A' is folded to 97 before hashing, and two characters combine as first times 5 plus second.
    EXPECT_EQ(IniFile::NameHash("Ab", 2), 97u * 5u + 98u);
    EXPECT_EQ(IniFile::NameHash("MAIN", 4), IniFile::NameHash("main", 4));
    EXPECT_EQ(IniFile::NameHash("\xC4", 1), 0xC4u);  // high bytes taken unsigned, unchanged
}

}  // namespace
