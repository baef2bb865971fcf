#pragma once
// The mzML scanner: a hand-written streaming tokenizer over the text as it arrives
// (start and end tags with their attributes; text, comments, declarations and CDATA
// skipped), the stack of open elements, and the decoding of character references.
//
// Tag names and attribute values are views into the text, valid while the tag is
// handled: the text of a batch is released once the batch is decoded (MzmlText.h),
// so what must outlive the tag is copied, the names of the open elements into the
// ElementStack's own memory.

#include "suite/dorvex/raw/MzmlText.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mvraw::mzml {

using sv = std::string_view;

class Scanner {
public:
    explicit Scanner(MzmlText& src) : m_src(&src), m_b(src.data()), m_n(src.Available()) {}

    struct Tag {
        sv name;            // without namespace prefix
        bool end = false;
        bool empty = false; // <x/>
        size_t attrBegin = 0, attrEnd = 0;
        size_t begin = 0;   // offset of '<'
    };

    // Next element tag (start or end); skips text, comments, declarations, CDATA.
    // Returns false at the end of data; sets the error on malformed markup.
    bool Next(Tag& t);

    // Text up to the next '<' (for <binary>).
    bool TextToNextTag(size_t& begin, size_t& end);

    // Skips `len` bytes of text when they end right before "</...binary>": the text is
    // then not read here at all (the decoding threads read it).
    bool SkipText(size_t len, size_t& begin, size_t& end);

    // Calls f(key, value) for each attribute of a tag (values raw, entities not
    // decoded); stops early when f returns false.
    template <class F>
    void ForEachAttr(const Tag& t, F f) const
    {
        size_t q = t.attrBegin;
        while (q < t.attrEnd) {
            while (q < t.attrEnd && IsSpace(m_b[q]))
                ++q;
            const size_t ks = q;
            while (q < t.attrEnd && m_b[q] != '=' && !IsSpace(m_b[q]))
                ++q;
            sv k(m_b + ks, q - ks);
            while (q < t.attrEnd && IsSpace(m_b[q]))
                ++q;
            if (q >= t.attrEnd || m_b[q] != '=')
                return;
            ++q;
            while (q < t.attrEnd && IsSpace(m_b[q]))
                ++q;
            if (q >= t.attrEnd || (m_b[q] != '"' && m_b[q] != '\''))
                return;
            const char quote = m_b[q++];
            const size_t vs = q;
            const void* qe = std::memchr(m_b + q, quote, t.attrEnd - q);
            if (!qe)
                return;
            q = size_t(static_cast<const char*>(qe) - m_b);
            const size_t colon = k.find(':');
            if (colon != sv::npos && k.substr(0, colon) != "xmlns")
                k = k.substr(colon + 1);
            if (!f(k, sv(m_b + vs, q - vs)))
                return;
            ++q;
        }
    }

    // Attribute value (raw, entities not decoded) of a tag; false when absent.
    bool Attr(const Tag& t, sv key, sv& value) const;

    size_t Pos() const { return m_pos; }

    // The first markup fault: what, where, and whether the markup is well-formed XML
    // that this reader does not take (an internal document type subset).
    const std::string& Error() const { return m_error; }
    size_t ErrorOffset() const { return m_errorOffset; }
    bool ErrorIsUnsupported() const { return m_errorUnsupported; }

private:
    bool Fail(size_t at, std::string what, bool unsupported = false);
    // Takes in text that arrived since; false when there is no more to come.
    bool More();

    static constexpr size_t npos = size_t(-1);
    static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    bool StartsWith(size_t p, const char* s) const
    {
        const size_t l = std::strlen(s);
        return p + l <= m_n && std::memcmp(m_b + p, s, l) == 0;
    }
    size_t Find(size_t from, const char* s) const;

    MzmlText* m_src;
    const char* m_b;
    size_t m_n;
    size_t m_pos = 0;
    std::string m_error;
    size_t m_errorOffset = 0;
    bool m_errorUnsupported = false;
};

// The names of the open elements, innermost last, held in memory of the stack's own
// (one buffer, no allocation per element once it has grown).
class ElementStack {
public:
    void Push(sv name)
    {
        m_names.append(name);
        m_ends.push_back(m_names.size());
    }
    void Pop()
    {
        m_ends.pop_back();
        m_names.resize(m_ends.empty() ? 0 : m_ends.back());
    }
    sv Top() const
    {
        const size_t begin = m_ends.size() > 1 ? m_ends[m_ends.size() - 2] : 0;
        return sv(m_names.data() + begin, m_ends.back() - begin);
    }
    bool Empty() const { return m_ends.empty(); }
    size_t Size() const { return m_ends.size(); }

private:
    std::string m_names;
    std::vector<size_t> m_ends;
};

// Decodes XML character references and the five predefined entities.
std::string DecodeEntities(sv s);

}  // namespace mvraw::mzml
