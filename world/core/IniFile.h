#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quor {

// Small text files of [sections] and key=value lines. Read through the host's resource
// file system, written with the C runtime. Section and key names compare without regard
// to ASCII case.
class IniFile {
public:
    explicit IniFile(std::string path);
    ~IniFile();

    // False (with no sections) when the file cannot be opened.
    bool Load();
    // False when the file cannot be created. The unnamed section's pairs come first,
    // without a header, so that Load reads them back where they were.
    bool Save();
    // What Save writes.
    std::string Text() const;

    bool HasSection(const char* section) const;
    bool HasKey(const char* section, const char* key) const;
    const char* GetString(const char* section, const char* key, const char* defaultText) const;
    int GetInt(const char* section, const char* key, int defaultValue) const;
    float GetFloat(const char* section, const char* key, float defaultValue) const;
    void SetString(const char* section, const char* key, const char* text);
    void SetInt(const char* section, const char* key, int value);
    void SetFloat(const char* section, const char* key, float value);

    struct Pair {
        std::string key;
        std::uint32_t keyHash;
        std::string value;
    };
    struct Section {
        std::string name;
        std::uint32_t nameHash;
        std::vector<Pair> pairs;
        // The first pair of each key by the key's hash, so that a lookup costs the same in a
        // section of thousands of keys as in one of ten. Made once the section holds
        // kIndexFrom pairs: below that a scan of the hashes is cheaper than the table.
        std::unordered_multimap<std::uint32_t, std::uint32_t> firstOfKey;
    };
    const std::vector<Section>& Sections() const { return m_sections; }
    // The same reads in a section found once, for a reader of many keys of one section: a read
    // by the section's name finds the section again, hashing and comparing its whole name. A
    // null section has no keys.
    const Section* FindSection(const char* section) const;
    static bool HasKey(const Section* section, const char* key);
    static const char* GetString(const Section* section, const char* key, const char* defaultText);
    static int GetInt(const Section* section, const char* key, int defaultValue);
    static float GetFloat(const Section* section, const char* key, float defaultValue);
    const std::string& Path() const { return m_path; }

    // h := h x 5 + lower(c) over the bytes, lower touching only "A"-"Z".
    static std::uint32_t NameHash(const char* text, std::size_t length);
    // The number of pairs (in a section) or sections (in the file) from which names are found
    // through a hash table rather than by a scan.
    static constexpr std::size_t kIndexFrom = 16;

private:
    void ParseBuffer(const char* data, std::size_t size);
    // Index of the section or of the first pair of the key; -1 when there is none.
    std::ptrdiff_t SectionIndex(const char* name, std::size_t length) const;
    static std::ptrdiff_t KeyIndex(const Section& s, const char* key, std::size_t length, std::uint32_t hash);
    static const Pair* FindPair(const Section* section, const char* key);
    Section& SectionFor(const char* name, std::size_t length);
    // Appends the pair; it becomes the one lookups find when its key is new to the section.
    static void AddPair(Section& s, Pair pair);

    std::string m_path;
    std::vector<Section> m_sections;
    // Each section's index in m_sections by the hash of its name, once there are kIndexFrom.
    std::unordered_multimap<std::uint32_t, std::uint32_t> m_sectionOfName;
};

}  // namespace quor
