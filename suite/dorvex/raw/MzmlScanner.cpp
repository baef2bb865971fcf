/*
 * Walks the text from one '<' to the next and hands out tags as offsets and views, without
 * building a tree. m_n bounds the text seen so far; when a construct runs past it, More() takes in
 * what the reader thread has added and the loop starts again at the same '<', since m_pos moves on
 * only once a construct is whole. TextToNextTag and SkipText read element text between calls of
 * Next and leave m_pos on the '<' that Next reads afterwards. The first fault is kept by Fail,
 * which also moves the position to the end of the text seen.
 */
#include "suite/dorvex/raw/MzmlScanner.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace mvraw::mzml {

bool Scanner::Next(Tag& t)
{
    for (;;) {
        const void* lt = std::memchr(m_b + m_pos, '<', m_n - m_pos);
        if (!lt) {
            if (More())
                continue;
            m_pos = m_n;
            return false;
        }
        size_t p = size_t(static_cast<const char*>(lt) - m_b);
        t.begin = p;
        // Enough bytes to tell the kind of markup (while more text is coming).
        if (p + 10 > m_n && More())
            continue;
        if (p + 1 >= m_n)
            return Fail(p, "the file is truncated (it ends in markup)");
        const char c = m_b[p + 1];
        // Markup that carries no data: processing instructions, comments, CDATA.
        struct Skipped { const char* open; const char* close; const char* unterminated; };
        static constexpr Skipped kSkipped[] = {
            {"<?", "?>", "unterminated processing instruction"},
            {"<!--", "-->", "unterminated comment"},
            {"<![CDATA[", "]]>", "unterminated CDATA section"},
        };
        const Skipped* skip = nullptr;
        for (const Skipped& k : kSkipped)
            if (StartsWith(p, k.open)) { skip = &k; break; }
        if (skip) {
            // The search starts behind the opening characters, so these cannot serve as part of
            // the closing ones: in "<!-->" the dashes belong to the opening and the comment is
            // still open.
            const size_t e = Find(p + std::strlen(skip->open), skip->close);
            if (e == npos) {
                if (More())
                    continue;
                return Fail(p, skip->unterminated);
            }
            m_pos = e + std::strlen(skip->close);
            continue;
        }
        if (c == '!') {
            if (StartsWith(p, "<!DOCTYPE")) {
                // Internal subsets could declare entities; they are not supported.
                size_t q = p + 9;
                while (q < m_n && m_b[q] != '>' && m_b[q] != '[')
                    ++q;
                if (q >= m_n) {
                    if (More())
                        continue;
                    return Fail(p, "unterminated document type declaration");
                }
                if (m_b[q] == '[')
                    return Fail(p, "document type declarations with an internal subset are not supported", true);
                m_pos = q + 1;
                continue;
            }
            return Fail(p, "unknown markup declaration");
        }
        size_t q = p + 1;
        t.end = false;
        if (m_b[q] == '/') {
            t.end = true;
            ++q;
        }
        const size_t nameStart = q;
        while (q < m_n && !IsSpace(m_b[q]) && m_b[q] != '>' && m_b[q] != '/')
            ++q;
        if (q >= m_n) {
            if (More())
                continue;
            return Fail(p, "the file is truncated (it ends inside a tag)");
        }
        if (q == nameStart)
            return Fail(p, "tag without a name");
        // The prefix is dropped for matching, so <ns:spectrum> is reported as "spectrum"; the
        // qualified name is kept for the error text only.
        const sv qualified(m_b + nameStart, q - nameStart);
        sv name = qualified;
        const size_t colon = name.find(':');
        if (colon != sv::npos)
            name = name.substr(colon + 1);
        if (name.empty())
            return Fail(p, "the tag <" + std::string(qualified) + "> has no name after its namespace prefix");
        t.name = name;
        t.attrBegin = q;
        // Find the closing '>' outside quotes.
        char quote = 0;
        // Inside quotes both '>' and '<' are plain characters: value="a>b" does not end the tag. A
        // quote is closed only by the character that opened it.
        while (q < m_n) {
            const char ch = m_b[q];
            if (quote) {
                if (ch == quote)
                    quote = 0;
            } else if (ch == '"' || ch == '\'') {
                quote = ch;
            } else if (ch == '>') {
                break;
            } else if (ch == '<') {
                return Fail(p, "'<' inside a tag");
            }
            ++q;
        }
        if (q >= m_n) {
            if (More())
                continue;
            return Fail(p, "the file is truncated (it ends inside a tag)");
        }
        // The slash of an empty element is kept out of the attribute range. For "<x/>" at offset 0
        // the name ends at 2, '>' is at 3, so attrBegin and attrEnd are both 2 and the next search
        // starts at 4.
        t.empty = !t.end && q > t.attrBegin && m_b[q - 1] == '/';
        t.attrEnd = t.empty ? q - 1 : q;
        m_pos = q + 1;
        return true;
    }
}

// On success m_pos rests on the '<', so the next call of Next reads that tag. After More() the
// search resumes where it stopped, which keeps a long base64 text from being searched again from
// its start for each chunk that arrives.
bool Scanner::TextToNextTag(size_t& begin, size_t& end)
{
    begin = m_pos;
    for (;;) {
        const void* lt = std::memchr(m_b + m_pos, '<', m_n - m_pos);
        if (lt) {
            end = size_t(static_cast<const char*>(lt) - m_b);
            m_pos = end;
            return true;
        }
        // Search on from where this search stopped when more text arrives.
        const size_t searched = m_n;
        if (!More())
            return false;
        m_pos = searched;
    }
}

// Trusts `len` only if a closing tag whose name ends in "binary" starts exactly there;
// "</ns:binary>" passes too. It waits for 64 bytes beyond the text, or fewer at the end of the
// file. On false m_pos is unchanged, so the text can still be read with TextToNextTag.
bool Scanner::SkipText(size_t len, size_t& begin, size_t& end)
{
    const size_t e = m_pos + len;
    while (e + 64 > m_n && More()) {
    }
    if (len == 0 || e + 9 > m_n || m_b[e] != '<' || m_b[e + 1] != '/')
        return false;
    const void* gt = std::memchr(m_b + e, '>', std::min<size_t>(m_n - e, 64));
    if (!gt)
        return false;
    const sv closing(m_b + e + 2, size_t(static_cast<const char*>(gt) - (m_b + e + 2)));
    if (closing.size() < 6 || closing.substr(closing.size() - 6) != "binary")
        return false;
    begin = m_pos;
    end = e;
    m_pos = e;
    return true;
}

// The first attribute with the key wins, and `value` is left untouched when there is none.
bool Scanner::Attr(const Tag& t, sv key, sv& value) const
{
    bool found = false;
    ForEachAttr(t, [&](sv k, sv v) {
        if (k != key)
            return true;
        value = v;
        found = true;
        return false;
    });
    return found;
}

// Later faults do not replace the first one. The result is false so that callers can return it
// directly.
bool Scanner::Fail(size_t at, std::string what, bool unsupported)
{
    if (m_error.empty()) {
        m_error = std::move(what);
        m_errorOffset = at;
        m_errorUnsupported = unsupported;
    }
    m_pos = m_n;
    return false;
}

// The position is reported before waiting: the reader may be holding at its read-ahead limit, and
// without the report both threads would wait for each other.
bool Scanner::More()
{
    const size_t old = m_n;
    m_src->Scanned(old);
    size_t a = m_src->Available();
    if (a == old && !m_src->Complete())
        a = m_src->WaitBeyond(old);
    m_n = a;
    return m_n > old;
}

size_t Scanner::Find(size_t from, const char* s) const
{
    const size_t l = std::strlen(s);
    if (from >= m_n)
        return npos;
    const void* r = memmem(m_b + from, m_n - from, s, l);
    return r ? size_t(static_cast<const char*>(r) - m_b) : npos;
}

// One pass, and decoded characters are not looked at again: "&amp;lt;" gives "&lt;", not "<". What
// cannot be decoded is copied as it stands.
std::string DecodeEntities(sv s)
{
    if (s.find('&') == sv::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const size_t semi = s.find(';', i);
        // An '&' with no ';' within 12 characters is taken as a literal, as in "AT&T". The longest
        // code point, "&#x10FFFF;", has its ';' at distance 9.
        if (semi == sv::npos || semi - i > 12) {
            out += s[i];
            continue;
        }
        const sv ent = s.substr(i + 1, semi - i - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (!ent.empty() && ent[0] == '#') {
            const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            const std::string digits(ent.substr(hex ? 2 : 1));
            char* e = nullptr;
            // "&#956;" and "&#x3BC;" both give U+03BC, two bytes in UTF-8. A leftover character
            // after the digits, as in "&#12a;", makes *e non-zero and the reference is copied
            // unchanged.
            const unsigned long cp = std::strtoul(digits.c_str(), &e, hex ? 16 : 10);
            if (digits.empty() || *e || cp == 0 || cp > 0x10FFFF) {
                out.append(s.substr(i, semi - i + 1));
            } else {
                const QByteArray u = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1).toUtf8();
                out.append(u.constData(), size_t(u.size()));
            }
        } else {
            out.append(s.substr(i, semi - i + 1));
        }
        i = semi;
    }
    return out;
}

}  // namespace mvraw::mzml
