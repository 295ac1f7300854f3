/*
 * Tests the host XmlNode behind IXmlNode. It covers child lookup by name and index, typed
 * attribute reads with defaults and a child scope, writing and serialising, byte pass-through, and
 * the shared number-parsing rules. Every node handle the calls return is released by the caller.
 * XmlNode::LiveCount is compared with a baseline to show that the handles balance. Doc owns one
 * reference to a freshly parsed document and releases it when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/host/HostUtils.h"
#include "platform/host/XmlNode.h"
#include "tests/support/NumberCases.h"

namespace {

using quor::common::IXmlNode;
using quor::host::XmlNode;

struct Doc {
    IXmlNode* doc;
    explicit Doc(const std::string& text) : doc(quor::host::HostUtils().CreateXmlDocument()) {
        // A parse failure is only an expectation failure, so the Doc still exists and its
        // destructor still releases it.
        EXPECT_TRUE(doc->Parse(text.data(), static_cast<std::uint32_t>(text.size())));
    }
    ~Doc() { doc->Release(); }
};

TEST(XmlNode, FindsChildrenByNameAndIndex) {
    // Taken as a baseline so the final check is relative to whatever nodes other tests left alive.
    const int live = XmlNode::LiveCount();
    {
        Doc d("<Scene3D><Light a='1'/><Model/><Light a='2'/><!-- c --></Scene3D>");
        IXmlNode* root = d.doc->FirstChildElement("Scene3D");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->CountChildElements("Light"), 2);
        // A null name counts elements of any name; the comment is not an element, giving 3.
        EXPECT_EQ(root->CountChildElements(nullptr), 3);
        IXmlNode* second = root->ChildElement("Light", 1);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetIntAttribute(nullptr, "a", 0), 2);
        EXPECT_EQ(root->ChildElement("Light", 2), nullptr);
        // A negative index finds nothing, the same as an index past the last match.
        EXPECT_EQ(root->ChildElement("Light", -1), nullptr);
        EXPECT_EQ(root->FirstChildElement("Sky"), nullptr);
        IXmlNode* any = root->FirstChildElement(nullptr);
        ASSERT_NE(any, nullptr);
        EXPECT_EQ(static_cast<XmlNode*>(any)->Name(), "Light");
        // Four handles are alive here: the document, root, second and any.
        EXPECT_EQ(XmlNode::LiveCount(), live + 4);
        // Releasing the document first must leave the element handles usable.
        d.doc->Release();
        // A new document is put in place so Doc's destructor still has something to release.
        d.doc = quor::host::HostUtils().CreateXmlDocument();
        EXPECT_EQ(second->GetIntAttribute(nullptr, "a", 0), 2);
        any->Release();
        second->Release();
        root->Release();
    }
    EXPECT_EQ(XmlNode::LiveCount(), live);
}

// Children asked for by index in any order (onwards, back, again, by another name, after a
// child is appended, after the document is parsed anew) are the ones a count from the first
// child finds.
TEST(XmlNode, ChildrenByIndexInAnyOrder) {
    // Children named by the letters, numbered in document order; "-" is a comment.
    const std::string kinds = "ABA-AABBAB-A";
    // Ids run in document order over elements only: "ABA-A" gives A0, B1, A2, then the comment,
    // then A3.
    auto build = [](const std::string& names, int first) {
        std::string text = "<R>";
        int id = first;
        for (char c : names) {
            if (c == '-') text += "<!-- x -->";
            else text += std::string("<") + c + " id='" + std::to_string(id++) + "'/>";
        }
        return text + "</R>";
    };
    struct Ask {
        const char* name;
        int index;
    };
    // The list mixes forward, backward and repeated indexes, switches names, and includes indexes
    // past the end, such as any-name index 10 with ten children.
    const Ask asks[] = {{nullptr, 0}, {nullptr, 1}, {nullptr, 2}, {nullptr, 5}, {nullptr, 3}, {nullptr, 3},
                        {"A", 0},     {"A", 3},     {"A", 1},     {nullptr, 4}, {"B", 2},    {"B", 4},
                        {"B", 1},     {"A", 5},     {"A", 6},     {nullptr, 9}, {nullptr, 10}, {nullptr, 0}};
    // The id of the index-th child of that name (any name for null), or -1 for none.
    auto expected = [](const std::string& names, int first, const Ask& a) {
        // id moves on for every element whether it matches or not; seen counts only the matches.
        int id = first, seen = 0;
        for (char c : names) {
            if (c == '-') continue;
            if (!a.name || a.name[0] == c) {
                if (seen++ == a.index) return id;
            }
            ++id;
        }
        return -1;
    };
    auto check = [&](IXmlNode* root, const std::string& names, int first) {
        for (const Ask& a : asks) {
            IXmlNode* child = root->ChildElement(a.name, a.index);
            const int want = expected(names, first, a);
            // The attribute default of -2 tells a child without an id apart from no child at all
            // (-1).
            EXPECT_EQ(child ? child->GetIntAttribute(nullptr, "id", -2) : -1, want)
                << (a.name ? a.name : "any") << " " << a.index;
            // Each found child is a new handle and is released here so the live count stays
            // balanced.
            if (child) child->Release();
        }
    };
    Doc d(build(kinds, 0));
    IXmlNode* root = d.doc->FirstChildElement("R");
    ASSERT_NE(root, nullptr);
    check(root, kinds, 0);
    // Appended children are found after the others.
    for (const char* name : {"B", "A"}) {
        IXmlNode* added = root->AddChildElement(name);
        ASSERT_NE(added, nullptr);
        // B gets 10 and A gets 11, which is what expected counts on from the ten parsed children.
        added->SetIntAttribute(nullptr, "id", 10 + (name[0] == 'A'));
        added->Release();
    }
    check(root, kinds + "BA", 0);
    root->Release();
    // A document parsed again answers from its new children.
    const std::string next = "B-AB";
    const std::string text = build(next, 20);
    // Parsing the same document again replaces its children; the old root handle was released
    // first.
    ASSERT_TRUE(d.doc->Parse(text.data(), static_cast<std::uint32_t>(text.size())));
    root = d.doc->FirstChildElement("R");
    ASSERT_NE(root, nullptr);
    check(root, next, 20);
    root->Release();
    // The document's own children too, asked on the document node across a new parse.
    IXmlNode* first = d.doc->ChildElement(nullptr, 0);
    ASSERT_NE(first, nullptr);
    first->Release();
    // 11 is the length of the text, with no terminator passed.
    ASSERT_TRUE(d.doc->Parse("<S id='7'/>", 11));
    IXmlNode* again = d.doc->ChildElement(nullptr, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetIntAttribute(nullptr, "id", 0), 7);
    again->Release();
    // After the new parse the document has exactly one child element.
    EXPECT_EQ(d.doc->ChildElement(nullptr, 1), nullptr);
}

TEST(XmlNode, TypedAttributesWithDefaultsAndScope) {
    Doc d("<E i='-12' u='4000000000' f='2.5e1' b='true' n='no' s='text' h='0x10' junk='abc'>"
          "<Transform pos='1,2,3'/></E>");
    IXmlNode* e = d.doc->FirstChildElement("E");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetIntAttribute(nullptr, "i", 7), -12);
    EXPECT_EQ(e->GetIntAttribute(nullptr, "missing", 7), 7);
    // The integer reader accepts the 0x prefix, giving 16.
    EXPECT_EQ(e->GetIntAttribute(nullptr, "h", 0), 16);
    // A present but non-numeric value reads as 0; the default is used only when the attribute is
    // missing.
    EXPECT_EQ(e->GetIntAttribute(nullptr, "junk", 7), 0);
    // A value above the int range comes back whole through the unsigned reader.
    EXPECT_EQ(e->GetUIntAttribute(nullptr, "u", 0), 4000000000u);
    EXPECT_FLOAT_EQ(e->GetFloatAttribute(nullptr, "f", 0), 25.0f);
    EXPECT_FLOAT_EQ(e->GetFloatAttribute(nullptr, "missing", 1.5f), 1.5f);
    EXPECT_TRUE(e->GetBoolAttribute(nullptr, "b", false));
    EXPECT_FALSE(e->GetBoolAttribute(nullptr, "n", true));
    EXPECT_TRUE(e->GetBoolAttribute(nullptr, "missing", true));
    // An empty scope names the element itself, like a null scope.
    EXPECT_TRUE(e->HasAttribute("", "s"));
    // pos sits on the Transform child, so without that scope it is not found on E.
    EXPECT_FALSE(e->HasAttribute(nullptr, "pos"));
    EXPECT_TRUE(e->HasAttribute("Transform", "pos"));

    char buf[8];
    // Returns the copied length, 5, which fits the eight-byte buffer with its terminator.
    EXPECT_EQ(e->GetStringAttribute("Transform", "pos", buf, sizeof(buf), "d"), 5);
    EXPECT_STREQ(buf, "1,2,3");
    // A missing attribute copies the default and returns its length.
    EXPECT_EQ(e->GetStringAttribute(nullptr, "missing", buf, sizeof(buf), "dflt"), 4);
    EXPECT_STREQ(buf, "dflt");
    char tiny[3];
    // A three-byte buffer holds two characters and the terminator, so "text" is cut to "te" and 2
    // is returned.
    EXPECT_EQ(e->GetStringAttribute(nullptr, "s", tiny, sizeof(tiny), ""), 2);
    EXPECT_STREQ(tiny, "te");
    e->Release();
}

TEST(XmlNode, WritesAttributesAndChildren) {
    IXmlNode* doc = quor::host::HostUtils().CreateXmlDocument();
    IXmlNode* report = doc->AddChildElement("Report");
    ASSERT_NE(report, nullptr);
    report->SetIntAttribute(nullptr, "mark", -5);
    // Setting the same name again replaces the value instead of adding a second attribute.
    report->SetStringAttribute(nullptr, "mark", "6");  // replaces
    // A scope names a child element that is created when absent and gets the attribute.
    report->SetStringAttribute("Render", "count", "3");  // makes the scope element
    IXmlNode* render = report->FirstChildElement("Render");
    ASSERT_NE(render, nullptr);
    IXmlNode* child = render->AddChildElement("Mesh");
    child->SetIntAttribute(nullptr, "ref_count", 2);
    EXPECT_EQ(static_cast<XmlNode*>(doc)->ToString(),
              "<Report mark=\"6\"><Render count=\"3\"><Mesh ref_count=\"2\"/></Render></Report>");
    // Parse on an element rather than a document returns false.
    EXPECT_FALSE(report->Parse("<x/>", 4));  // only documents parse
    child->Release();
    render->Release();
    report->Release();
    doc->Release();
}

TEST(XmlNode, LegacyBytesPassThroughAndBadTextFails) {
    // Names and values in a legacy double-byte code page, declared as such.
    const std::string text = "<?xml version='1.0' encoding='gb2312'?><R name='\xC4\xA3\xD0\xCD'/>";
    Doc d(text);
    IXmlNode* r = d.doc->FirstChildElement("R");
    ASSERT_NE(r, nullptr);
    char buf[16];
    r->GetStringAttribute(nullptr, "name", buf, sizeof(buf), "");
    EXPECT_STREQ(buf, "\xC4\xA3\xD0\xCD");
    r->Release();

    IXmlNode* bad = quor::host::HostUtils().CreateXmlDocument();
    const char junk[] = "<a><b></a>";
    // Mismatched tags fail; sizeof minus one leaves out the array's terminator.
    EXPECT_FALSE(bad->Parse(junk, sizeof(junk) - 1));
    // Null text fails even with a nonzero length.
    EXPECT_FALSE(bad->Parse(nullptr, 5));
    bad->Release();
}

TEST(ParseNumbers, ReadTheLongestPrefixLikeTheCRuntime) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"1.5", 1.5}, {" -2", -2}, {"3e2", 300}, {"+4.25x", 4.25}, {"abc", 0}, {"", 0}, {".5", 0.5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(quor::host::ParseDouble(c.text), c.value) << c.text;
    EXPECT_EQ(quor::host::ParseInteger(" 42abc"), 42);
    // The integer parser accepts a sign before a hex prefix: -0x1F is -31.
    EXPECT_EQ(quor::host::ParseInteger("-0x1F"), -31);
    EXPECT_EQ(quor::host::ParseInteger("x"), 0);
}

TEST(ParseNumbers, AttributeReadersFollowTheSharedNumberRules) {
    // One shared table of texts gives the expected host integer and double for each case.
    for (const quor::test::NumberCase& c : quor::test::kNumberCases) {
        Doc d("<E v='" + std::string(c.text) + "'/>");
        IXmlNode* e = d.doc->FirstChildElement("E");
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_EQ(e->GetIntAttribute(nullptr, "v", 99), c.asIntHost) << c.text;
        EXPECT_DOUBLE_EQ(quor::host::ParseDouble(c.text), c.asDouble) << c.text;
        EXPECT_FLOAT_EQ(e->GetFloatAttribute(nullptr, "v", 99.0f), static_cast<float>(c.asDouble)) << c.text;
        e->Release();
    }
    // Integers past the 64-bit range saturate to LLONG_MIN or LLONG_MAX instead of wrapping.
    EXPECT_EQ(quor::host::ParseInteger("-9223372036854775808"), LLONG_MIN);
    EXPECT_EQ(quor::host::ParseInteger("-9223372036854775809"), LLONG_MIN);
    EXPECT_EQ(quor::host::ParseInteger("0xFFFFFFFFFFFFFFFFFF"), LLONG_MAX);
    Doc d("<E u='-1' big='99999999999'/>");
    IXmlNode* e = d.doc->FirstChildElement("E");
    ASSERT_NE(e, nullptr);
    // Both -1 and a value beyond 32 bits come back from the unsigned reader as 0xFFFFFFFF.
    EXPECT_EQ(e->GetUIntAttribute(nullptr, "u", 0), 0xFFFFFFFFu);
    EXPECT_EQ(e->GetUIntAttribute(nullptr, "big", 0), 0xFFFFFFFFu);
    e->Release();
}

}  // namespace
