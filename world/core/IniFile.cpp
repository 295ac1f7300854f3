/*
 * Keeps an INI-style file in memory as ordered sections of ordered key-value pairs, loaded through
 * the resource file system and written back as CRLF text to the path that file system resolves.
 * Section and key names match without regard to ASCII case; each name carries a hash, and lookups
 * scan linearly until a list reaches kIndexFrom items, after which a multimap from hash to index
 * takes over. Load clears everything, then ParseBuffer splits the data at CR or LF, trims blanks
 * and skips comment lines. Section names stay unique, while duplicate keys are all kept and
 * lookups find the first. Getters take a section by name or by pointer; setters create missing
 * sections and keys.
 */
#include "world/core/IniFile.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/host/IResFileSystem.h"
#include "platform/win32/Directory.h"
#include "world/core/InterfaceTable.h"
#include "world/core/TextNumber.h"

namespace quor {

namespace {

// ASCII lower case by table: every lookup hashes and compares its name a byte at a time.
constexpr std::array<unsigned char, 256> kLower = [] {
    std::array<unsigned char, 256> lower{};
    for (std::size_t c = 0; c < lower.size(); ++c)
        lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}();

// Casting to unsigned char first makes bytes above 127 index the table instead of going negative.
unsigned char Lower(char c) { return kLower[static_cast<unsigned char>(c)]; }

// The length is b's length; a size mismatch rejects at once, and an exact byte match skips the
// table lookups.
bool EqualsNoCase(const std::string& a, const char* b, std::size_t length) {
    if (a.size() != length) return false;
    // Names are mostly asked for as they are written.
    if (std::memcmp(a.data(), b, length) == 0) return true;
    for (std::size_t i = 0; i < length; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims spaces and tabs at both ends of [begin, end).
void Trim(const char*& begin, const char*& end) {
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
}

// The next '\r' and the next '\n' of the data, each found once: a line ends at the nearer.
class LineBreaks {
public:
    // Finds the first CR and LF once. LineEnd searches again only for a break that p has passed,
    // so in LF-only data m_cr sits at m_end and is never rescanned.
    LineBreaks(const char* begin, const char* end) : m_end(end), m_cr(Next(begin, '\r')), m_lf(Next(begin, '\n')) {}
    const char* LineEnd(const char* p) {
        if (m_cr < p) m_cr = Next(p, '\r');
        if (m_lf < p) m_lf = Next(p, '\n');
        // On "\r\n" the CR is nearer, so the line ends there and the LF starts an empty line that
        // ParseBuffer drops.
        return m_cr < m_lf ? m_cr : m_lf;
    }

private:
    const char* Next(const char* p, char c) const {
        const void* at = std::memchr(p, c, static_cast<std::size_t>(m_end - p));
        return at ? static_cast<const char*>(at) : m_end;
    }
    const char* m_end;  // guard: lent (into the text being split, for one call)
    const char* m_cr;  // guard: lent (as m_end)
    const char* m_lf;  // guard: lent (as m_end)
};

}  // namespace

IniFile::IniFile(std::string path) : m_path(std::move(path)) {}

IniFile::~IniFile() = default;

// Multiplies by 5 and adds each lowercased byte, wrapping modulo 2^32; lowercasing keeps names
// that differ only in case at one hash. Example: "Ab" gives 97, then 97*5+98 = 583.
std::uint32_t IniFile::NameHash(const char* text, std::size_t length) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < length; ++i) h = h * 5u + Lower(text[i]);
    return h;
}

namespace {

using NameTable = std::unordered_multimap<std::uint32_t, std::uint32_t>;

// The first of the first `count` items (sections or pairs) with the name; -1 when none has it.
template <typename Item>
std::ptrdiff_t ScanNames(const std::vector<Item>& items, std::size_t count, std::string Item::*nameOf,
                         std::uint32_t Item::*hashOf, const char* name, std::size_t length, std::uint32_t hash) {
    // The count may be less than the size: AddPair asks only about the pairs before a given one.
    for (std::size_t i = 0; i < count; ++i)
        if (items[i].*hashOf == hash && EqualsNoCase(items[i].*nameOf, name, length)) return std::ptrdiff_t(i);
    return -1;
}

// The same, by a scan while there are fewer than kIndexFrom items, through the table from then on.
template <typename Item>
std::ptrdiff_t FindName(const std::vector<Item>& items, const NameTable& table, std::string Item::*nameOf, std::uint32_t Item::*hashOf, const char* name, std::size_t length,
                        std::uint32_t hash) {
    // Below kIndexFrom the table has never been filled, so the item count, not the table, decides
    // which path runs.
    if (items.size() < IniFile::kIndexFrom) return ScanNames(items, items.size(), nameOf, hashOf, name, length, hash);
    // Different names can share a hash, so each candidate is still compared by name.
    const auto [first, last] = table.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (EqualsNoCase(items[it->second].*nameOf, name, length)) return it->second;
    return -1;
}

}  // namespace

std::ptrdiff_t IniFile::SectionIndex(const char* name, std::size_t length) const {
    return FindName(m_sections, m_sectionOfName, &Section::name, &Section::nameHash, name, length, NameHash(name, length));
}

const IniFile::Section* IniFile::FindSection(const char* name) const {
    // A null name looks up the unnamed section.
    if (!name) name = "";
    const std::ptrdiff_t i = SectionIndex(name, std::strlen(name));
    return i < 0 ? nullptr : &m_sections[std::size_t(i)];
}

IniFile::Section& IniFile::SectionFor(const char* name, std::size_t length) {
    if (const std::ptrdiff_t i = SectionIndex(name, length); i >= 0) return m_sections[std::size_t(i)];
    const std::uint32_t hash = NameHash(name, length);
    // The table stores indices, not pointers, so vector growth leaves it valid.
    m_sections.push_back({std::string(name, length), hash, {}, {}});
    // Names are unique, so each section is the first of its name.
    if (m_sections.size() == kIndexFrom) {
        // At exactly kIndexFrom sections the table is built from all of them; after that, each new
        // section is added as it comes.
        for (std::size_t i = 0; i < m_sections.size(); ++i)
            m_sectionOfName.emplace(m_sections[i].nameHash, static_cast<std::uint32_t>(i));
    } else if (m_sections.size() > kIndexFrom) {
        m_sectionOfName.emplace(hash, static_cast<std::uint32_t>(m_sections.size() - 1));
    }
    return m_sections.back();
}

std::ptrdiff_t IniFile::KeyIndex(const Section& s, const char* key, std::size_t length, std::uint32_t hash) {
    return FindName(s.pairs, s.firstOfKey, &Pair::key, &Pair::keyHash, key, length, hash);
}

void IniFile::AddPair(Section& s, Pair pair) {
    // Checked before the push: only a key's first pair enters the table, so indexed lookups still
    // return the earliest pair, as the scan does.
    const bool first = KeyIndex(s, pair.key.data(), pair.key.size(), pair.keyHash) < 0;
    s.pairs.push_back(std::move(pair));
    if (s.pairs.size() == kIndexFrom) {
        // The table starts: every key's first pair so far.
        for (std::size_t i = 0; i < s.pairs.size(); ++i) {
            const Pair& p = s.pairs[i];
            // Scanning only the pairs before i tells whether i's key is a duplicate; duplicates
            // stay out of the table.
            if (ScanNames(s.pairs, i, &Pair::key, &Pair::keyHash, p.key.data(), p.key.size(), p.keyHash) < 0)
                s.firstOfKey.emplace(p.keyHash, static_cast<std::uint32_t>(i));
        }
    } else if (s.pairs.size() > kIndexFrom && first) {
        s.firstOfKey.emplace(s.pairs.back().keyHash, static_cast<std::uint32_t>(s.pairs.size() - 1));
    }
}

const IniFile::Pair* IniFile::FindPair(const Section* s, const char* key) {
    // A null section, as a failed FindSection gives, makes every getter fall back to its default.
    if (!s || !key) return nullptr;
    const std::size_t length = std::strlen(key);
    const std::ptrdiff_t i = KeyIndex(*s, key, length, NameHash(key, length));
    return i < 0 ? nullptr : &s->pairs[std::size_t(i)];
}

bool IniFile::Load() {
    // Cleared before opening, so a failed open leaves the file empty rather than stale.
    m_sections.clear();
    m_sectionOfName.clear();
    common::IResFileSystem* files = Interfaces().resFileSystem;
    if (!files) return false;
    common::IResFile* file = files->OpenFile(m_path.c_str(), 0);
    if (!file) return false;
    // Parsed where the file holds it: the last line ends at the end of the data.
    const std::uint8_t* data = file->GetData();
    const std::uint32_t size = file->GetSize();
    // An empty file still returns true, with no sections.
    if (data && size) ParseBuffer(reinterpret_cast<const char*>(data), size);
    file->Close();
    return true;
}

void IniFile::ParseBuffer(const char* data, std::size_t size) {
    Section* current = nullptr;
    const char* const end = data + size;
    const char* p = data;
    LineBreaks breaks(data, end);
    // Each pass takes one line; p advances past its break before the line is examined.
    while (p < end) {
        const char* lineEnd = breaks.LineEnd(p);
        const char* b = p;
        const char* e = lineEnd;
        // Steps over exactly one break byte; "\r\n" therefore yields one extra empty line.
        p = lineEnd < end ? lineEnd + 1 : end;
        Trim(b, e);
        const std::size_t length = static_cast<std::size_t>(e - b);
        // Drops empty and one-character lines, so a lone key "a" without '=' is skipped.
        if (length < 2) continue;
        // The name inside the brackets is not trimmed: "[ a ]" names the section " a ".
        if (length >= 3 && b[0] == '[' && e[-1] == ']') {
            current = &SectionFor(b + 1, length - 2);
            continue;
        }
        // Checking b[1] is in range because the length is at least 2 here.
        if ((b[0] == '/' && b[1] == '/') || b[0] == ';') continue;
        // A line starting with '=' would have an empty key, so it is dropped.
        if (b[0] == '=') continue;
        // Pairs before any header go to the unnamed section, made on first use.
        if (!current) current = &SectionFor("", 0);
        // Splits at the first '=': "a=b=c" gives key "a" and value "b=c"; with no '=', the whole
        // line is the key and the value is empty.
        const char* eq = static_cast<const char*>(std::memchr(b, '=', length));
        const char* keyEnd = eq ? eq : e;
        const char* kb = b;
        Trim(kb, keyEnd);
        std::string value;
        if (eq) {
            const char* vb = eq + 1;
            const char* ve = e;
            Trim(vb, ve);
            value.assign(vb, ve);
        }
        AddPair(*current, {std::string(kb, keyEnd), NameHash(kb, static_cast<std::size_t>(keyEnd - kb)), std::move(value)});
    }
}

std::string IniFile::Text() const {
    std::string text;
    auto writePairs = [&text](const Section& s) {
        for (const Pair& p : s.pairs) {
            // "%s" stops at a zero byte; so does the text written here.
            text.append(p.key.c_str());
            text += '=';
            text.append(p.value.c_str());
            text += "\r\n";
        }
    };
    // A "[]" header would read back as a key; the unnamed pairs go first, bare.
    for (const Section& s : m_sections) {
        // Each section, named or not, is followed by a blank line.
        if (!s.name.empty()) continue;
        writePairs(s);
        text += "\r\n";
    }
    for (const Section& s : m_sections) {
        if (s.name.empty()) continue;
        text += '[';
        text.append(s.name.c_str());
        text += "]\r\n";
        writePairs(s);
        text += "\r\n";
    }
    return text;
}

bool IniFile::Save() {
    // Written where Load reads it: the resource file system's full path of the name.
    common::IResFileSystem* files = Interfaces().resFileSystem;
    // A path longer than this buffer makes MakeFullPath fail, and Save returns false.
    char fullPath[1024];
    if (!files || !files->MakeFullPath(m_path.c_str(), fullPath, sizeof(fullPath))) return false;
    // Binary mode writes the CRLF breaks as they are.
    std::FILE* f = std::fopen(win32::ToHostPath(fullPath).c_str(), "wb");
    if (!f) return false;
    const std::string text = Text();
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write; success needs both the write and the close.
    return std::fclose(f) == 0 && ok;
}

bool IniFile::HasSection(const char* section) const { return FindSection(section) != nullptr; }

// The by-name forms find the section first, then defer to the pointer forms below.
bool IniFile::HasKey(const char* section, const char* key) const { return HasKey(FindSection(section), key); }

const char* IniFile::GetString(const char* section, const char* key, const char* defaultText) const {
    return GetString(FindSection(section), key, defaultText);
}

int IniFile::GetInt(const char* section, const char* key, int defaultValue) const {
    return GetInt(FindSection(section), key, defaultValue);
}

float IniFile::GetFloat(const char* section, const char* key, float defaultValue) const {
    return GetFloat(FindSection(section), key, defaultValue);
}

bool IniFile::HasKey(const Section* section, const char* key) { return FindPair(section, key) != nullptr; }

const char* IniFile::GetString(const Section* section, const char* key, const char* defaultText) {
    const Pair* p = FindPair(section, key);
    // The pointer stays valid only while the section's pairs and this value are unchanged;
    // SetString or Load can move or free it.
    return p ? p->value.c_str() : defaultText;
}

int IniFile::GetInt(const Section* section, const char* key, int defaultValue) {
    const Pair* p = FindPair(section, key);
    // The default applies only when the key is missing; a present value always goes to TextToInt.
    return p ? TextToInt(p->value.c_str()) : defaultValue;
}

float IniFile::GetFloat(const Section* section, const char* key, float defaultValue) {
    const Pair* p = FindPair(section, key);
    return p ? static_cast<float>(TextToDouble(p->value.c_str())) : defaultValue;
}

void IniFile::SetString(const char* section, const char* key, const char* text) {
    // A null section means the unnamed one, a null key does nothing, and a null text stores an
    // empty value.
    if (!section) section = "";
    if (!key) return;
    Section& s = SectionFor(section, std::strlen(section));
    const std::size_t length = std::strlen(key);
    const std::uint32_t hash = NameHash(key, length);
    // Only the first pair with the key is replaced; later duplicates from the file keep their
    // values and are still written by Text.
    if (const std::ptrdiff_t i = KeyIndex(s, key, length, hash); i >= 0) {
        s.pairs[std::size_t(i)].value = text ? text : "";
        return;
    }
    AddPair(s, {key, hash, text ? text : ""});
}

void IniFile::SetInt(const char* section, const char* key, int value) {
    // Sixteen bytes hold any 32-bit int, at most 11 characters, with one byte kept back for the
    // terminator.
    char text[16];
    auto [end, ec] = std::to_chars(text, text + sizeof(text) - 1, value);
    (void)ec;
    *end = '\0';
    SetString(section, key, text);
}

void IniFile::SetFloat(const char* section, const char* key, float value) {
    // "%f" without the process locale's decimal mark.
    char text[64];
    // Fixed with six decimals, so 1.5f is written as "1.500000"; even the largest float fits in 63
    // characters.
    auto [end, ec] = std::to_chars(text, text + sizeof(text) - 1, static_cast<double>(value),
                                   std::chars_format::fixed, 6);
    // If the conversion fails, the stored value is empty.
    if (ec != std::errc()) end = text;
    *end = '\0';
    SetString(section, key, text);
}

}  // namespace quor
