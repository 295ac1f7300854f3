/*
 * Wraps pugixml nodes in separately allocated XmlNode objects that share their document through a
 * shared pointer. A process-wide atomic counts every live wrapper. ChildElement keeps a cursor on
 * the last child it found, so reading children by rising index steps forward instead of
 * rescanning; Parse resets that cursor. Attribute getters locate the attribute through
 * FindAttribute and convert text with ParseInteger and ParseDouble, which never throw and read
 * junk as 0.
 */
#include "platform/host/XmlNode.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <sstream>

namespace quor::host {

namespace {
// Incremented in the constructor and decremented in the destructor, so it counts wrappers made by
// NewDocument and Wrap that are not yet released.
std::atomic<int> g_liveNodes{0};

bool NameMatches(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && (!name || std::strcmp(node.name(), name) == 0);
}

// The index-th child matching name counted from `from` (which is the first such child when it
// matches, index 0).
pugi::xml_node NthFrom(pugi::xml_node from, const char* name, int index) {
    if (index < 0) return {};
    for (pugi::xml_node c = from; c; c = c.next_sibling()) {
        if (!NameMatches(c, name)) continue;
        // The index counts down only on matching elements. For children a, b, a with name "a" and
        // index 1, the first a takes the index to 0, b is skipped, and the second a is returned.
        if (index-- == 0) return c;
    }
    return {};
}

pugi::xml_node NthChild(pugi::xml_node parent, const char* name, int index) {
    return NthFrom(parent.first_child(), name, index);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    return p;
}
}  // namespace

double ParseDouble(const char* text) {
    if (!text) return 0.0;
    const char* p = SkipBlanks(text);
    const bool negative = *p == '-';
    // The sign is consumed here because from_chars accepts no leading '+'; a second sign as in
    // "+-5" then fails the digit check and reads 0.
    if (*p == '+' || *p == '-') ++p;
    // Decimal forms only: "nan" and "inf" read 0 like any other junk.
    if (!IsDigit(*p) && !(*p == '.' && IsDigit(p[1]))) return 0.0;
    double value = 0.0;
    // from_chars takes the longest valid prefix, so "1.5abc" reads 1.5. An out-of-range text sets
    // ec, and the following check returns 0 for it.
    const auto [end, ec] = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    (void)end;
    if (ec != std::errc() || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

long long ParseInteger(const char* text) {
    if (!text) return 0;
    const char* p = SkipBlanks(text);
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    unsigned base = 10;
    // A "0x" prefix with no hex digit after it, as in "0xg", reads 0.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // The magnitude in unsigned arithmetic, held at one past LLONG_MAX once it gets there,
    // so that even the smallest long long needs no negation of a signed value.
    constexpr unsigned long long kLimit = static_cast<unsigned long long>(LLONG_MAX) + 1;
    unsigned long long magnitude = 0;
    for (;; ++p) {
        unsigned digit;
        if (IsDigit(*p)) digit = static_cast<unsigned>(*p - '0');
        else if (base == 16 && *p >= 'a' && *p <= 'f') digit = static_cast<unsigned>(*p - 'a' + 10);
        else if (base == 16 && *p >= 'A' && *p <= 'F') digit = static_cast<unsigned>(*p - 'A' + 10);
        else break;
        // The magnitude is tested against kLimit/base before multiplying, so the unsigned product
        // cannot wrap. In base 10, the largest allowed magnitude times 10 plus 9 is just above
        // 2^63 and still fits, and min holds it at kLimit. So "-9223372036854775808" gives
        // LLONG_MIN, and anything larger saturates.
        magnitude = magnitude > kLimit / base ? kLimit : std::min(magnitude * base + digit, kLimit);
    }
    if (negative) return magnitude >= kLimit ? LLONG_MIN : -static_cast<long long>(magnitude);
    return magnitude >= kLimit ? LLONG_MAX : static_cast<long long>(magnitude);
}

XmlNode::XmlNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
    : m_doc(std::move(doc)), m_node(node) {
    g_liveNodes.fetch_add(1);
}

XmlNode::~XmlNode() { g_liveNodes.fetch_sub(1); }

XmlNode* XmlNode::NewDocument() {
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node root = *doc;
    return new XmlNode(std::move(doc), root);
}

int XmlNode::LiveCount() { return g_liveNodes.load(); }

// The destructor is private, so Release is the only way to free a node; releasing twice makes the
// live count drop below the number of nodes made.
void XmlNode::Release() { delete this; }

// A missing node yields null and creates no object. Each call makes a fresh wrapper, even for the
// same node, and each one needs its own Release.
XmlNode* XmlNode::Wrap(pugi::xml_node node) const { return node ? new XmlNode(m_doc, node) : nullptr; }

bool XmlNode::Parse(const void* data, std::uint32_t size) {
    // Only a document node parses. Null data with a nonzero size is refused; null with size 0
    // parses an empty buffer.
    if (!IsDocument() || (!data && size)) return false;
    // Names and texts in data files are byte strings of a legacy code page: take them as
    // they are, whatever the declaration says.
    m_cursor = {};
    // Loading replaces the whole tree, so the cursor's node would no longer exist.
    m_cursorIndex = -1;
    pugi::xml_parse_result result =
        m_doc->load_buffer(data ? data : "", size, pugi::parse_default, pugi::encoding_utf8);
    return static_cast<bool>(result);
}

common::IXmlNode* XmlNode::AddChildElement(const char* name) {
    if (!name || !*name) return nullptr;
    return Wrap(m_node.append_child(name));
}

common::IXmlNode* XmlNode::FirstChildElement(const char* name) { return Wrap(NthChild(m_node, name, 0)); }

common::IXmlNode* XmlNode::ChildElement(const char* name, int index) {
    if (index < 0) return nullptr;
    // The cursor is reused only for the same query: a null name matches a cursor set by a null
    // name, and any other name must equal the stored one.
    const bool sameName = m_cursorAnyName ? !name : name && m_cursorName == name;
    // Reading "item" at 0, 1 and 2 walks from the first child once, then steps from the previous
    // item each time. An index below the cursor's walks from the first child again.
    pugi::xml_node found = m_cursor && sameName && m_cursorIndex <= index
                               ? NthFrom(m_cursor, name, index - m_cursorIndex)
                               : NthChild(m_node, name, index);
    // A miss leaves the cursor where it was.
    if (found) {
        if (!sameName) {
            m_cursorAnyName = !name;
            if (name) m_cursorName = name;
        }
        m_cursor = found;
        m_cursorIndex = index;
    }
    return Wrap(found);
}

// A null name counts every element child; text and comment nodes never count.
int XmlNode::CountChildElements(const char* name) {
    int n = 0;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        if (NameMatches(c, name)) ++n;
    return n;
}

pugi::xml_attribute XmlNode::FindAttribute(const char* scope, const char* name) const {
    if (!name) return {};
    // A scope names the first child element of that name to read from; null or "" means this node.
    // A document node is not an element, so its attributes always read as missing.
    pugi::xml_node holder = (scope && *scope) ? NthChild(m_node, scope, 0) : m_node;
    if (!holder || holder.type() != pugi::node_element) return {};
    return holder.attribute(name);
}

bool XmlNode::HasAttribute(const char* scope, const char* name) {
    return static_cast<bool>(FindAttribute(scope, name));
}

int XmlNode::GetStringAttribute(const char* scope, const char* name, char* buffer, int size,
                                const char* defaultText) {
    if (!buffer || size <= 0) return 0;
    pugi::xml_attribute a = FindAttribute(scope, name);
    const char* text = a ? a.value() : (defaultText ? defaultText : "");
    std::size_t n = std::strlen(text);
    // The text is cut to size - 1 bytes, and the copied length is returned. "hello" into size 4
    // gives "hel" and 3.
    if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int XmlNode::GetIntAttribute(const char* scope, const char* name, int defaultValue) {
    pugi::xml_attribute a = FindAttribute(scope, name);
    // Values outside int saturate: "3000000000" gives INT_MAX.
    return a ? static_cast<int>(std::clamp<long long>(ParseInteger(a.value()), INT_MIN, INT_MAX)) : defaultValue;
}

// For example, "-1" passes the clamp as -1 and becomes 4294967295.
std::uint32_t XmlNode::GetUIntAttribute(const char* scope, const char* name, std::uint32_t defaultValue) {
    pugi::xml_attribute a = FindAttribute(scope, name);
    // Negative texts wrap as strtoul wraps them; beyond 32 bits the value saturates.
    return a ? static_cast<std::uint32_t>(std::clamp<long long>(ParseInteger(a.value()), INT_MIN, UINT32_MAX))
             : defaultValue;
}

float XmlNode::GetFloatAttribute(const char* scope, const char* name, float defaultValue) {
    pugi::xml_attribute a = FindAttribute(scope, name);
    return a ? static_cast<float>(ParseDouble(a.value())) : defaultValue;
}

bool XmlNode::GetBoolAttribute(const char* scope, const char* name, bool defaultValue) {
    pugi::xml_attribute a = FindAttribute(scope, name);
    if (!a) return defaultValue;
    // Only the first non-blank character counts: "true", "Yes" and "10" read true, while "false",
    // "0" and "" read false.
    const char c = *SkipBlanks(a.value());
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

void XmlNode::SetStringAttribute(const char* scope, const char* name, const char* text) {
    if (!name || !*name) return;
    pugi::xml_node holder = m_node;
    // A missing scope element is created, so the attribute always lands somewhere below an
    // element.
    if (scope && *scope) {
        holder = NthChild(m_node, scope, 0);
        if (!holder) holder = m_node.append_child(scope);
    }
    // Setting an attribute on a document node with no scope does nothing.
    if (holder.type() != pugi::node_element) return;
    pugi::xml_attribute a = holder.attribute(name);
    if (!a) a = holder.append_attribute(name);
    a.set_value(text ? text : "");
}

void XmlNode::SetIntAttribute(const char* scope, const char* name, int value) {
    char text[16];
    // An int takes at most 11 characters, so the 15 given to to_chars always suffice and leave
    // room for the terminator.
    auto [end, ec] = std::to_chars(text, text + sizeof(text) - 1, value);
    *end = '\0';
    SetStringAttribute(scope, name, text);
}

std::string XmlNode::ToString() const {
    std::ostringstream out;
    // Raw format writes no indentation or line breaks, so the output is the node's markup in one
    // line.
    m_node.print(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

}  // namespace quor::host
