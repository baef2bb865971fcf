// mzML reader: the element handling that turns what the scanner finds into the
// parameters of each spectrum and chromatogram, and the load that puts the parts
// together. Who owns the file's text and for how long is in MzmlText.h; the tokenizer
// in MzmlScanner.h; the cutting into batches and their decoding threads in
// MzmlBatches.h; the decoding of a batch's arrays in MzmlDecode.h; the assembly of the
// decoded records into the file's index in MzmlIndex.h.

#include "suite/dorvex/raw/MzmlBatches.h"
#include "suite/dorvex/raw/MzmlIndex.h"
#include "suite/dorvex/raw/MzmlScanner.h"
#include "suite/dorvex/raw/MzmlText.h"
#include "suite/dorvex/raw/RawData.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTimeZone>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace mvraw {

namespace mzml {

namespace {

// The strings are copies, not views, because a parameter kept in a group is applied again at later
// references to that group. Value and name hold text whose entities are already decoded, in the
// file's own encoding; accession and unit fields are taken as written.
struct Param {
    std::string accession, value, unitAccession, unitName, name;
    bool user = false;
};

// A number written in the file. The file's decimal point is always '.', whatever the
// process's locale says (strtod would read "130.0168" as 130 where the decimal point is
// a comma), so it is read with from_chars; leading blanks and a '+' are allowed.
double ToDouble(const std::string& s, bool* ok = nullptr)
{
    // Parses without a locale and reports failure through ok, giving 0.0 then. Overflow, infinity
    // and NaN count as failure. Text after the number is not looked at, so "12.5 x" gives 12.5,
    // while an empty or blank string fails because from_chars consumes nothing.
    const char* b = s.data();
    const char* const end = b + s.size();
    while (b != end && (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r'))
        ++b;
    // from_chars does not accept a leading '+', so it is stepped over here. "+-5" keeps its '+'
    // and is therefore refused instead of being read as -5.
    if (b != end && *b == '+' && b + 1 != end && *(b + 1) != '-')
        ++b;
    double v = 0.0;
    const auto [e, ec] = std::from_chars(b, end, v);
    const bool good = ec == std::errc() && e != b && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

// A count or an index written in the file: decimal digits (blanks around them allowed)
// for a whole number from 0 to max. Anything else (a sign, a fraction, an exponent, a
// value out of range) is refused.
bool ParseCount(sv v, qint64 max, qint64& out)
{
    // On failure out is left untouched. Callers rely on this: they preset a default such as -1, or
    // keep the field's initial value, and need no branch to restore it.
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r'))
        v.remove_suffix(1);
    if (v.empty())
        return false;
    qint64 r = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return false;
        // The range is tested after each digit, so r is at most max before the next
        // multiplication. With the largest max used here, 2^50, the product stays near 1.1e16, far
        // below the qint64 limit, and a long run of digits is refused before it could overflow.
        r = r * 10 + (c - '0');
        if (r > max)
            return false;
    }
    out = r;
    return true;
}

// Declared lengths beyond this are refused as values (they are bounded again by what an
// array's text can hold before anything is allocated).
constexpr qint64 kMaxCount = qint64(1) << 50;

bool IsMinuteUnit(const std::string& acc, const std::string& name)
{
    // A unit that is missing or unknown is not minutes, and callers then treat the number as
    // seconds.
    return acc == "UO:0000031" || acc == "MS:1000038" || name == "minute";
}

QString Utf8(sv s)
{
    // Used for element names in error messages. Entities are not decoded and the declared encoding
    // is not consulted, unlike in Loader::Str.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// State of one load. The scanner and the batch pool work on bytes and are locals of Run, so they
// are gone before this member is destroyed; keep that order if either is moved into the struct.
struct Loader {
    QString path;
    MzmlText bytes;
    bool latin1 = false;
    QString Str(const std::string& s) const
    {
        return latin1 ? QString::fromLatin1(s.data(), qsizetype(s.size()))
                      : QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    // For raw attribute text. A Param's value is already decoded and must go through the
    // std::string overload: decoding it again would turn "&amp;lt;", which means the text "&lt;",
    // into "<".
    QString Str(sv s) const { return Str(DecodeEntities(s)); }

    std::shared_ptr<const RawData> Run(int& code, QString& error);
};

// Makes one pass over the tags. Parameters are routed by flags that tell which element is open, a
// finished spectrum or chromatogram goes to the pool at its end tag, and BuildIndex runs once the
// pool has finished without a fault. Returns null with code and error set on failure.
std::shared_ptr<const RawData> Loader::Run(int& code, QString& error)
{
    if (!bytes.Open(path, code, error))
        return nullptr;
    const char* text = bytes.data();
    const size_t n = bytes.WaitFor(200);
    // Returns nullptr so that a caller can report and leave Run in one statement. The text passed
    // in is replaced when the reading of the file itself failed.
    auto bad = [&](const QString& what) {
        code = CRawfile::kErrBadFormat;
        // A damaged gzip stream explains whatever the text looked like: find out how
        // the stream ends before reporting.
        bytes.Settle();
        if (bytes.Failed())
            error = bytes.FailureText(path);
        else
            error = QStringLiteral("Raw data file %1 cannot be read: %2").arg(path, what);
        return nullptr;
    };
    // Looks for a UTF-16 byte order mark in either byte order. The casts matter where char is
    // signed, since 0xFF would then compare as -1.
    if (n >= 2 && ((uchar(text[0]) == 0xFF && uchar(text[1]) == 0xFE) || (uchar(text[0]) == 0xFE && uchar(text[1]) == 0xFF)))
        return bad(QStringLiteral("UTF-16 text is not supported"));
    {
        // The encoding must be known before the first attribute is turned into a QString. In
        // encoding="ISO-8859-1" the name starts 10 characters after the match: 9 for encoding= and
        // one for the quote. Without a recognised Latin-1 name the text is read as UTF-8.
        const size_t head = std::min<size_t>(n, 200);
        const sv h(text, head);
        const size_t enc = h.find("encoding=");
        if (enc != sv::npos && enc + 10 < h.size()) {
            std::string e(h.substr(enc + 10, 12));
            for (char& c : e)
                c = char(std::tolower(uchar(c)));
            latin1 = e.rfind("iso-8859-1", 0) == 0 || e.rfind("latin1", 0) == 0;
        }
    }

    // Filled during the scan but handed out only on success; the failure paths drop it.
    auto data = std::make_shared<RawData>();
    Scanner sc(bytes);
    Scanner::Tag tag;
    ElementStack stack;
    bool rootSeen = false;
    bool inRun = false;
    // The item being collected. It holds meaningful values while inItem is true and is reset when
    // an item starts and again after it was moved into the pool.
    ItemMeta cur;
    bool inItem = false;
    // Null outside a binaryDataArray; otherwise it points at arrayScratch, never into cur, because
    // the x or y role is not known until the array's parameters have been read.
    ArrayMeta* curArray = nullptr;
    bool inScanWindow = false;
    RunFacts facts;
    // Parameter groups by id, replayed through applyParam at each reference. curGroup points into
    // this hash, so nothing else may be inserted while a group is being filled: an insertion can
    // move the stored vectors.
    QHash<QString, std::vector<Param>> groups;
    QString groupId;
    std::vector<Param>* curGroup = nullptr;
    bool inSample = false;
    bool inInstrument = false;
    // Tells that the current item's precursor m/z came from an isolation window, so that a
    // selected ion read later does not overwrite it.
    bool precursorFromWindow = false;
    ArrayMeta arrayScratch;
    int precursorDepth = 0, productDepth = 0;
    QStringList warnings;

    const size_t expectedText = bytes.ExpectedSize();
    BatchPool pool(bytes, BatchPool::ThreadsFor(expectedText));
    // A fault the scanner found (markup, structure); it stops the scan.
    constexpr size_t kNoFault = ~size_t(0);
    // The largest size_t stands for "no fault". It compares greater than a real offset, which lets
    // the final comparison with a batch's fault work without a special case.
    struct ScanFault {
        size_t offset = kNoFault;
        QString what;
    } scanFault;
    // Only records the fault. Inside the tag loop the caller must break at once, and the checks
    // after the loop first test that no fault is set, so the first one is kept.
    auto scanFail = [&](size_t offset, const QString& what) {
        scanFault.offset = offset;
        scanFault.what = what;
    };
    // A declared count that is not a whole number in range is not taken: the content
    // counts, as for any declaration that disagrees with it.
    auto badCount = [&](const char* attr, sv v) {
        // The list is capped for this kind of warning, so a file with a bad count on each spectrum
        // does not build a message for each.
        if (warnings.size() < 100)
            warnings << QStringLiteral("%1 \"%2\" is not a count; it is ignored").arg(QLatin1String(attr), Str(v));
    };
    // Parameters taken from groups so far; a file may not grow without bound by them.
    qint64 expandedParams = 0;
    // The bound grows with the file, since large files legitimately refer to groups many times.
    // With 8,000,000 bytes of expected text it is 1,000,000 + 1,000,000 = 2,000,000 parameters.
    const qint64 maxExpandedParams = 1000000 + qint64(expectedText / 8);
    // Routes a parameter to the innermost open context: group, array, item, sample, instrument,
    // then run. The order matters because the outer flags stay set inside: inRun is still true
    // within a spectrum, and inItem within an array. Each early return keeps a parameter from
    // leaking outwards.
    auto applyParam = [&](const Param& p) {
        if (curGroup) {
            curGroup->push_back(p);
            return;
        }
        const std::string& a = p.accession;
        if (curArray) {
            ArrayMeta& ar = *curArray;
            if (a == "MS:1000514" || a == "MS:1000617") ar.kind = kArrX;
            else if (a == "MS:1000515") ar.kind = kArrY;
            else if (a == "MS:1000595") { ar.kind = kArrTime; ar.seconds = !IsMinuteUnit(p.unitAccession, p.unitName); }
            else if (a == "MS:1000521") ar.type = kF32;
            else if (a == "MS:1000523") ar.type = kF64;
            else if (a == "MS:1000519") ar.type = kI32;
            else if (a == "MS:1000522") ar.type = kI64;
            else if (a == "MS:1000574") ar.zlib = true;
            else if (a == "MS:1000576") {}
            else if (a == "MS:1002312") ar.numpress = kNpLinear;
            else if (a == "MS:1002313") ar.numpress = kNpPic;
            else if (a == "MS:1002314") ar.numpress = kNpSlof;
            else if (a == "MS:1002746") { ar.numpress = kNpLinear; ar.zlib = true; }
            else if (a == "MS:1002747") { ar.numpress = kNpPic; ar.zlib = true; }
            else if (a == "MS:1002748") { ar.numpress = kNpSlof; ar.zlib = true; }
            else if (a == "MS:1000520" || a == "MS:1000572" || a == "MS:1002478") {
                // Not an error yet: the array is marked and the scan goes on. The accession stands
                // in when the parameter has no name, so there is something to show.
                ar.unsupported = true;
                ar.unsupportedName = p.name.empty() ? a : p.name;
            }
            // Parameters the array does not know are dropped here too, so they cannot change the
            // spectrum around it.
            return;
        }
        if (inItem) {
            if (a == "MS:1000511") {
                // Level 0, a level above 100 or a value that is not a count leaves msLevel as it
                // was. The level may come before or after the spectrum type, because the type sets
                // level 1 only while msLevel is still negative.
                qint64 level = -1;
                if (ParseCount(p.value, 100, level) && level > 0)
                    cur.msLevel = int(level);
            }
            else if (a == "MS:1000579") { cur.msSpectrum = true; if (cur.msLevel < 0) cur.msLevel = 1; }
            else if (a == "MS:1000580") cur.msSpectrum = true;
            else if (a == "MS:1000582") { cur.msSpectrum = true; cur.scanMode = 1; }
            else if (a == "MS:1000583") { cur.msSpectrum = true; cur.scanMode = 2; }
            else if (a == "MS:1000804" || a == "MS:1000805" || a == "MS:1000806" || a == "MS:1000807" ||
                     a == "MS:1000808" || a == "MS:1000809") cur.pda = true;
            else if (a == "MS:1000130") cur.polarity = 1;
            else if (a == "MS:1000129") cur.polarity = -1;
            else if (a == "MS:1000016") {
                // Times are held in minutes. A value of 90 in seconds, or without a unit, becomes
                // 1.5, while 1.5 marked as minutes is kept. An unreadable value leaves timeSet
                // alone, so it is not mistaken for time zero.
                bool ok = false;
                const double v = ToDouble(p.value, &ok);
                if (ok) {
                    cur.time = IsMinuteUnit(p.unitAccession, p.unitName) ? v : v / 60.0;
                    cur.timeSet = true;
                }
            }
            else if (a == "MS:1000512") cur.filter = Str(p.value);
            else if (a == "MS:1000501" && inScanWindow) { cur.windowLow = ToDouble(p.value); cur.windowSet = true; }
            else if (a == "MS:1000500" && inScanWindow) { cur.windowHigh = ToDouble(p.value); cur.windowSet = true; }
            else if (a == "MS:1000827" || a == "MS:1000744") {
                // The isolation window's target names the precursor; the selected ion's
                // m/z is used when there is no window.
                const double v = ToDouble(p.value);
                // The same accessions occur under precursor and product, so the depth counters
                // decide which field is meant. In a precursor the order does not matter: a
                // selected ion read first is overwritten by the window target, and one read after
                // it is ignored.
                if (productDepth > 0) {
                    cur.productMz = v;
                } else if (precursorDepth > 0) {
                    if (a == "MS:1000827") { cur.precursorMz = v; precursorFromWindow = true; }
                    else if (!precursorFromWindow) cur.precursorMz = v;
                }
            }
            else if (cur.isChrom) {
                // Tested last among the item's parameters, and for chromatograms only, so these
                // accessions have no effect on a spectrum.
                if (a == "MS:1000235") cur.chromKind = CRawfile::kChroTIC;
                else if (a == "MS:1000628") cur.chromKind = CRawfile::kChroBasePeak;
                else if (a == "MS:1001473") cur.chromKind = CRawfile::kChroSRM;
                else if (a == "MS:1001472" || a == "MS:1000627") cur.chromKind = CRawfile::kChroSIM;
                else if (a == "MS:1000812") cur.chromKind = CRawfile::kChroAbsorption;
                else if (a == "MS:1000813" || a == "MS:1000811") cur.chromKind = CRawfile::kChroEmission;
                else if (a == "MS:1003019") cur.chromKind = CRawfile::kChroPressure;
                else if (a == "MS:1003020") cur.chromKind = CRawfile::kChroFlow;
            }
            return;
        }
        if (inSample && !facts.samples.empty()) {
            // The open sample is the last one pushed. The name attribute wins over the parameter,
            // which fills the name only while it is empty; user parameters are matched without
            // regard to case.
            RunFacts::Sample& s = facts.samples.back();
            std::string nm = p.name;
            for (char& c : nm)
                c = char(std::tolower(uchar(c)));
            if (p.user && (nm == "description" || nm == "comment" || nm == "sample description" || nm == "sample comment"))
                s.comment = Str(p.value);
            else if (a == "MS:1000002" && s.name.isEmpty())
                s.name = Str(p.value);
            return;
        }
        // The first suitable parameter wins, and later ones and later configurations do not
        // replace it. MS:1000031 without a value is passed over so that a more telling parameter
        // can follow. A value is preferred to the name when both are there.
        if (inInstrument && data->info.instrument.isEmpty() && !p.user &&
            !(p.accession == "MS:1000031" && p.value.empty())) {
            data->info.instrument = !p.value.empty() ? Str(p.value) : Str(p.name);
            return;
        }
        if (inRun && p.user) {
            std::string nm = p.name;
            for (char& c : nm)
                c = char(std::tolower(uchar(c)));
            // Values are joined with a blank in front of each, so words from separate parameters
            // do not run together in the hint.
            if (nm == "detector" || nm == "signal_quantity")
                facts.detectorHint += " " + p.value;
        }
    };

    // Builds the parameter from the tag's attributes and routes it at once. Attributes that are
    // absent stay empty strings, which match none of the accessions tested in applyParam.
    auto readParam = [&](const Scanner::Tag& t, bool user) {
        Param p;
        p.user = user;
        sc.ForEachAttr(t, [&](sv k, sv v) {
            if (k == "accession") p.accession.assign(v);
            else if (k == "value") p.value = DecodeEntities(v);
            else if (k == "unitAccession") p.unitAccession.assign(v);
            else if (k == "unitName") p.unitName.assign(v);
            else if (k == "name") p.name = DecodeEntities(v);
            return true;
        });
        applyParam(p);
    };

    while (sc.Next(tag)) {
        // A fault found by a decoding thread ends the scan early. The faults are compared by their
        // place in the file after the pool has finished.
        if (pool.Faulted() || scanFault.offset != kNoFault)
            break;
        if (tag.end) {
            // Checks nesting before the tag is acted on, so the handlers below can rely on an end
            // tag matching its start tag. Empty tags are not pushed because no end tag follows
            // them.
            if (stack.Empty() || stack.Top() != tag.name) {
                const QString closing = Utf8(tag.name);
                scanFail(tag.begin, QStringLiteral("the XML is not well-formed (line %1: %2)")
                                        .arg(bytes.LineOf(tag.begin))
                                        .arg(stack.Empty() ? QStringLiteral("</%1> closes no open element").arg(closing)
                                                           : QStringLiteral("</%1> does not close <%2>")
                                                                 .arg(closing, Utf8(stack.Top()))));
                break;
            }
            stack.Pop();
        } else if (!tag.empty) {
            stack.Push(tag.name);
            // Bounds the stack: the 201st open element is refused.
            if (stack.Size() > 200) {
                scanFail(tag.begin, QStringLiteral("elements nested too deeply"));
                break;
            }
        }
        const sv name = tag.name;
        if (!rootSeen) {
            if (tag.end)
                continue;
            if (name != "mzML" && name != "indexedmzML") {
                scanFail(tag.begin, QStringLiteral("not an mzML file (its root element is <%1>)").arg(Utf8(name)));
                break;
            }
            // The root's own tag needs nothing more. In an indexedmzML file the inner mzML element
            // comes through as an ordinary tag and matches none of the names handled below.
            rootSeen = true;
            continue;
        }
        if (tag.end) {
            if (name == "spectrum" || name == "chromatogram") {
                if (inItem) {
                    // The item's text range runs from the start of its opening tag to the
                    // scanner's position once the end tag has been read. It must be set before the
                    // move, and cur is then given fresh defaults because a moved-from object may
                    // hold anything.
                    cur.textEnd = sc.Pos();
                    pool.Add(std::move(cur));
                    cur = ItemMeta();
                }
                inItem = false;
            } else if (name == "binaryDataArray") {
                // From here on parameters go to the item again.
                curArray = nullptr;
            } else if (name == "scanWindow") {
                inScanWindow = false;
            } else if (name == "precursor") {
                --precursorDepth;
            } else if (name == "product") {
                --productDepth;
            } else if (name == "referenceableParamGroup") {
                curGroup = nullptr;
            } else if (name == "sample") {
                inSample = false;
            } else if (name == "instrumentConfiguration") {
                inInstrument = false;
            } else if (name == "run") {
                inRun = false;
            }
            continue;
        }
        // Start (or empty) tags.
        if (name == "cvParam") {
            readParam(tag, false);
        } else if (name == "userParam") {
            readParam(tag, true);
        } else if (name == "referenceableParamGroupRef") {
            // A group is a plain list of parameters: one that refers to a group (itself,
            // or a chain of groups) is refused, and the expansion is bounded.
            if (curGroup) {
                // Beyond ruling out endless expansion, this keeps curGroup null while a group is
                // replayed. Otherwise applyParam would append to a vector that may be the one
                // being iterated.
                scanFail(tag.begin, QStringLiteral("a referenceableParamGroup refers to a parameter group (line %1)")
                                        .arg(bytes.LineOf(tag.begin)));
                break;
            }
            sv v;
            if (sc.Attr(tag, "ref", v)) {
                const auto it = groups.constFind(Str(v));
                if (it != groups.constEnd()) {
                    // The whole group is charged before it is applied, so the reference that would
                    // pass the bound adds nothing. A reference to an unknown id is ignored.
                    expandedParams += qint64(it->size());
                    if (expandedParams > maxExpandedParams) {
                        scanFail(tag.begin, QStringLiteral("the parameter group references expand to more than %1 parameters")
                                                .arg(maxExpandedParams));
                        break;
                    }
                    for (const Param& p : *it)
                        applyParam(p);
                }
            }
        } else if (name == "binary") {
            if (curArray) {
                if (tag.empty) {
                    // An empty element still gives a present array, with a range of zero length.
                    curArray->textBegin = curArray->textEnd = sc.Pos();
                } else {
                    size_t b = 0, e = 0;
                    // A positive encodedLength lets the scanner try to jump over the text in one
                    // step. When that is refused, or no length was declared, it searches for the
                    // next tag instead. Failure of both means the text ended first.
                    if (!(curArray->encodedLength > 0 && sc.SkipText(size_t(curArray->encodedLength), b, e)) &&
                        !sc.TextToNextTag(b, e)) {
                        scanFail(tag.begin, QStringLiteral("the file ends inside binary data (truncated)"));
                        break;
                    }
                    curArray->textBegin = b;
                    curArray->textEnd = e;
                }
                curArray->present = true;
            }
        } else if (name == "binaryDataArray") {
            if (inItem) {
                // Decide the array's role when its parameters are known: keep a scratch
                // meta and assign it to x or y at the first <binary>.
                arrayScratch = ArrayMeta();
                // When parsing fails, the field keeps the default of the fresh ArrayMeta and the
                // array is read without the declared length.
                sv v;
                if (sc.Attr(tag, "arrayLength", v) && !ParseCount(v, kMaxCount, arrayScratch.arrayLength))
                    badCount("arrayLength", v);
                if (sc.Attr(tag, "encodedLength", v) && !ParseCount(v, kMaxCount, arrayScratch.encodedLength))
                    badCount("encodedLength", v);
                curArray = &arrayScratch;
            }
        } else if (name == "spectrum" || name == "chromatogram") {
            // Items outside an open run are skipped, and their indices are not recorded either.
            if (!inRun)
                continue;
            cur = ItemMeta();
            // An empty element has no end tag to clear the flag or to hand the item to the pool.
            inItem = !tag.empty;
            cur.isChrom = name == "chromatogram";
            cur.textBegin = tag.begin;
            sv v;
            if (sc.Attr(tag, "id", v))
                cur.id = Str(v);
            if (sc.Attr(tag, "defaultArrayLength", v) && !ParseCount(v, kMaxCount, cur.defaultLength))
                badCount("defaultArrayLength", v);
            if (sc.Attr(tag, "index", v)) {
                // An index that is not a count cannot be in order: -1 reports it so.
                qint64 index = -1;
                ParseCount(v, kMaxCount, index);
                (cur.isChrom ? facts.chromIndices : facts.spectrumIndices).push_back(index);
            }
            // Fresh for each item, so a precursor seen in one spectrum does not affect the next.
            precursorDepth = productDepth = 0;
            precursorFromWindow = false;
        } else if (name == "scanWindow") {
            inScanWindow = true;
        } else if (name == "precursor") {
            if (!tag.empty) ++precursorDepth;
        } else if (name == "product") {
            if (!tag.empty) ++productDepth;
        } else if (name == "spectrumList" || name == "chromatogramList") {
            sv v;
            qint64 count = -1;
            if (sc.Attr(tag, "count", v)) {
                if (ParseCount(v, kMaxCount, count))
                    (name == "spectrumList" ? facts.declaredSpectra : facts.declaredChroms) = count;
                else
                    badCount("count", v);
            }
        } else if (name == "referenceableParamGroup") {
            sv v;
            if (!tag.empty && sc.Attr(tag, "id", v))
                curGroup = &groups[Str(v)];
        } else if (name == "sample") {
            // Pushed before its parameters arrive, because applyParam writes them to the last
            // entry.
            RunFacts::Sample s;
            sv v;
            if (sc.Attr(tag, "id", v)) s.id = Str(v);
            if (sc.Attr(tag, "name", v)) s.name = Str(v);
            facts.samples.push_back(s);
            inSample = !tag.empty;
        } else if (name == "instrumentConfiguration") {
            inInstrument = !tag.empty;
        } else if (name == "run") {
            inRun = !tag.empty;
            sv v;
            if (sc.Attr(tag, "id", v)) data->info.runId = Str(v);
            if (sc.Attr(tag, "sampleRef", v)) { facts.sampleRef = Str(v); facts.haveSampleRef = true; }
            if (sc.Attr(tag, "startTimeStamp", v)) {
                // A stamp of 10:00 without a zone is kept as 10:00 UTC, so the result does not
                // depend on the machine's time zone; 10:00+02:00 is converted to 08:00 UTC.
                const QString ts = Str(v).trimmed();
                QDateTime dt = QDateTime::fromString(ts, Qt::ISODateWithMs);
                if (!dt.isValid())
                    dt = QDateTime::fromString(ts, Qt::ISODate);
                if (dt.isValid()) {
                    // A time stamp without a zone is taken as written (no time-zone change).
                    if (dt.timeSpec() == Qt::LocalTime)
                        dt = QDateTime(dt.date(), dt.time(), Qt::UTC);
                    data->info.acquisitionDate = dt.toUTC();
                } else {
                    warnings << QStringLiteral("run start time stamp \"%1\" is not a date").arg(ts);
                }
            }
        }
        // An array's role: once its kind is known (after its cvParams) bind it.
        if (curArray && inItem && (name == "binary")) {
            // Copies the scratch into the item now that the text range is set as well, so
            // parameters must come before the binary element to count. A time array takes the x
            // slot. The first array of a role wins, and an array of another kind is not bound.
            ArrayMeta& a = *curArray;
            ArrayMeta* target = nullptr;
            if ((a.kind == kArrX || a.kind == kArrTime) && !cur.x.present)
                target = &cur.x;
            else if (a.kind == kArrY && !cur.y.present)
                target = &cur.y;
            if (target)
                *target = a;
        }
    }
    // The scanner signals an error by ending the loop, so its error has to be asked for. It is
    // taken only when no structural fault was recorded before.
    if (scanFault.offset == kNoFault && !sc.Error().empty()) {
        const QString what = QString::fromStdString(sc.Error());
        const int line = bytes.LineOf(sc.ErrorOffset());
        scanFail(sc.ErrorOffset(), sc.ErrorIsUnsupported()
                                       ? QStringLiteral("%1 (line %2)").arg(what).arg(line)
                                       : QStringLiteral("the XML is not well-formed (line %1: %2)").arg(line).arg(what));
    }
    // Valid only after a scan that ran to the end. A loop left early has open elements on the
    // stack, which would be reported as truncation.
    if (scanFault.offset == kNoFault && !pool.Faulted()) {
        if (!rootSeen)
            scanFail(sc.Pos(), QStringLiteral("no XML element found"));
        else if (!stack.Empty())
            scanFail(sc.Pos(), QStringLiteral("the file is truncated (<%1> is not closed)").arg(Utf8(stack.Top())));
    }
    // Items read before the scan stopped are decoded as well: a fault among them comes
    // first in the file.
    pool.Finish();
    // Must follow Finish, as batches still being decoded could hold an earlier fault. The smaller
    // offset wins: a batch fault at 5000 is reported before a scan fault at 9000, and with equal
    // offsets the scan fault is.
    const Batch* firstBad = pool.FirstFault();
    if (firstBad && firstBad->errorOffset < scanFault.offset)
        return bad(QString::fromStdString(firstBad->error));
    if (scanFault.offset != kNoFault)
        return bad(scanFault.what);
    // The text can look complete although reading it failed. The empty argument is not shown,
    // since bad takes the reader's own message in this case.
    if (bytes.Failed())
        return bad(QString());

    BuildIndex(pool.Batches(), facts, path, *data, warnings);
    data->warnings = warnings;
    code = CRawfile::kOk;
    error.clear();
    return data;
}

}  // namespace

}  // namespace mzml

void SetMemoryLimitForTests(size_t bytes)
{
    // Process-wide, like the two setters below: the value stays in force for later loads until it
    // is set again.
    mzml::g_memoryLimitForTests = bytes;
}

void SetReadHookForTests(std::function<void(size_t)> hook)
{
    mzml::g_readHookForTests = std::move(hook);
}

void SetDecodingThreadsForTests(int threads)
{
    mzml::g_decodingThreadsForTests = threads;
}

std::shared_ptr<const RawData> LoadMzml(const QString& path, int& code, QString& error)
{
    // A fresh Loader for each call, so no parsing state is carried from one file to the next.
    mzml::Loader l;
    l.path = path;
    return l.Run(code, error);
}

bool ReadHead(const QString& path, const QByteArray& stopAt, qint64 maxBytes, QByteArray& out, QString& error)
{
    // Reads until stopAt has been seen, maxBytes is reached or the input ends, and returns true in
    // these three cases; a caller that needs the marker must look for it in out. The result is not
    // trimmed: it can run past the marker, and past maxBytes by up to one chunk.
    out.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open raw data file %1: %2").arg(path, f.errorString());
        return false;
    }
    QByteArray first = f.read(2);
    // The two leading bytes are gzip's signature. The content decides, not the file name, and a
    // file shorter than two bytes is read as plain text.
    const bool gz = first.size() == 2 && uchar(first[0]) == 0x1f && uchar(first[1]) == 0x8b;
    f.seek(0);
    if (!gz) {
        while (out.size() < maxBytes) {
            const QByteArray chunk = f.read(64 * 1024);
            if (chunk.isEmpty())
                break;
            out += chunk;
            // Searches the new chunk plus stopAt.size() bytes before it, so a marker cut by the
            // chunk boundary is found without searching everything again. With 131072 bytes held,
            // a chunk of 65536 and a marker of 10, the search starts at 65526.
            if (out.indexOf(stopAt, std::max<qsizetype>(0, out.size() - chunk.size() - stopAt.size())) >= 0)
                break;
        }
        return true;
    }
    z_stream zs;
    // Zeroed fields select zlib's default allocators, and avail_in of 0 makes the loop read its
    // first block.
    std::memset(&zs, 0, sizeof zs);
    // 15 is zlib's largest window, and adding 16 makes it expect a gzip header and trailer.
    inflateInit2(&zs, 15 + 16);
    // Declared outside the loop because next_in points into it: one block of input can take
    // several rounds to inflate, and the buffer must stay alive and unchanged until avail_in is 0.
    QByteArray in;
    char buf[65536];
    bool done = false;
    while (!done && out.size() < maxBytes) {
        if (zs.avail_in == 0) {
            in = f.read(65536);
            // Input that ends before the gzip stream does is not an error here; what was inflated
            // so far is returned.
            if (in.isEmpty())
                break;
            zs.next_in = reinterpret_cast<Bytef*>(in.data());
            zs.avail_in = uInt(in.size());
        }
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype got = qsizetype(sizeof buf - zs.avail_out);
        out.append(buf, got);
        // Tested before the return code, so damage met after the marker has been inflated does not
        // fail the call.
        if (out.indexOf(stopAt, std::max<qsizetype>(0, out.size() - got - stopAt.size())) >= 0)
            break;
        if (rc == Z_STREAM_END)
            done = true;
        else if (rc != Z_OK) {
            // This path returns directly and has to release the inflate state itself; the other
            // exits from the loop reach the inflateEnd below.
            inflateEnd(&zs);
            error = QStringLiteral("Raw data file %1 is a damaged gzip file").arg(path);
            return false;
        }
    }
    inflateEnd(&zs);
    return true;
}

}  // namespace mvraw
