/*
 * Builds effect-file XML as a tree of writers, each holding its element name, its attributes in
 * insertion order and its owned children. Callers chain Set to fill attributes and use Add,
 * AddNode or the key-list helpers to grow the tree. Text then walks the tree depth first below an
 * XML declaration, and Bytes copies that text byte for byte. PairEffectFile builds a small
 * two-node file this way.
 */
#include "tests/support/world/EffectFileWriter.h"

#include <cstdio>

namespace quor::test {

// Setting a name that already exists replaces its value in place, so each attribute is written
// once and keeps the position of its first Set.
EffectFileWriter& EffectFileWriter::Set(const std::string& name, const std::string& value) {
    for (auto& attribute : m_attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return *this;
        }
    }
    m_attributes.emplace_back(name, value);
    return *this;
}

EffectFileWriter& EffectFileWriter::Set(const std::string& name, double value) {
    char text[64];
    // Nine significant digits with no trailing zeros, so 10.0 is written as "10" and 0.5 as "0.5".
    std::snprintf(text, sizeof text, "%.9g", value);
    return Set(name, std::string(text));
}

EffectFileWriter& EffectFileWriter::Set(const std::string& name, int value) { return Set(name, std::to_string(value)); }

EffectFileWriter& EffectFileWriter::Add(const std::string& element) {
    // Children are held through unique_ptr, so growing the vector moves pointers and never moves
    // writers, which keeps earlier references valid.
    m_children.push_back(std::make_unique<EffectFileWriter>(element));
    return *m_children.back();
}

EffectFileWriter& EffectFileWriter::AddNode(const std::string& kind) {
    EffectFileWriter& node = Add(kind);
    node.Add("Pad");
    return node;
}

EffectFileWriter& EffectFileWriter::AddFloatKeys(const std::string& element, int changeType,
                                                 const std::vector<std::pair<float, float>>& keys) {
    EffectFileWriter& list = Add(element).Set("ChangeType", changeType);
    for (const auto& [time, value] : keys) list.Add("Key").Set("Time", time).Set("Value", value);
    return list;
}

EffectFileWriter& EffectFileWriter::AddColorKeys(const std::string& element, int changeType,
                                                 const std::vector<std::pair<float, std::string>>& keys) {
    EffectFileWriter& list = Add(element).Set("ChangeType", changeType);
    for (const auto& [time, value] : keys) list.Add("Key").Set("Time", time).Set("Value", value);
    return list;
}

// Indents two spaces per depth level. Only &, < and " are escaped in values, which is enough
// inside double-quoted attributes. An element with no children is written self-closed.
void EffectFileWriter::Write(std::string& out, int depth) const {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += "<" + m_element;
    for (const auto& [name, value] : m_attributes) {
        std::string escaped;
        for (char c : value) {
            switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
            }
        }
        out += " " + name + "=\"" + escaped + "\"";
    }
    if (m_children.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    for (const auto& child : m_children) child->Write(out, depth + 1);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += "</" + m_element + ">\n";
}

std::string EffectFileWriter::Text() const {
    // The declaration names gb2312, but the bytes are written exactly as the strings hold them.
    std::string out = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n";
    Write(out, 0);
    return out;
}

std::vector<std::uint8_t> EffectFileWriter::Bytes() const {
    const std::string text = Text();
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> PairEffectFile() {
    EffectFileWriter file("Root");
    file.Set("Name", "pair").Set("FxLifeSpan", 10.0).Set("DefActive", "1");
    file.AddNode("Dummy").Set("Name", "a").Set("FxLifeSpan", 10.0);
    EffectFileWriter& b = file.AddNode("Dummy");
    b.Set("Name", "b").Set("FxLifeSpan", 10.0).Set("TrackType", 2);
    b.Add("TrackCircle").Set("Radius", 2.0).Set("TimeLen", 2.0);
    return file.Bytes();
}

}  // namespace quor::test
