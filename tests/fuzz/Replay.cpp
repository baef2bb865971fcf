// Replays fuzz inputs through the readers where no fuzzing engine is built in:
//
//   fuzz_replay [--mutations N] [--seed S] PATH...
//
// Every file under the PATHs is one input (its first byte chooses the reader). With
// --mutations, N inputs derived from them by a fixed sequence of mutations (bit flips,
// bytes that matter to markup and numbers, cut, repeated and deleted spans, splices of
// two inputs) are run as well. A crash is the failure. The sequence depends only on the
// inputs and the seed, so a failing run repeats; --dump K FILE writes mutation K to FILE
// (to run it alone, under a debugger or a fuzzer) instead of running.
//
// With --shapes, valid mzML files of the shapes a reader once refused (decoding
// batches that span the end of the spectrum list) are generated: each must be read,
// again and again, on the scanning thread and by decoding threads; the smaller ones
// join the inputs, and so the mutations.
//
//   fuzz_replay --write-seeds DIR    writes the seed corpus (small valid files)

#include "FuzzTarget.h"

#include "suite/dorvex/Dorvex.h"
#include "suite/dorvex/raw/RawData.h"
#include "tests/support/MzmlShapes.h"
#include "suite/dorvex/raw/MzmlWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return Bytes(b.begin(), b.end());
}

// One mutation of `in` (another input `other` for splices).
Bytes Mutate(const Bytes& in, const Bytes& other, std::mt19937& rng)
{
    Bytes b = in;
    if (b.size() < 2)
        return b;
    auto pos = [&](size_t n) { return size_t(rng() % n); };
    static const uint8_t interesting[] = {'<', '>', '/', '"', '=', '&', ';', '0', '9', '-', 'e', '.', 0x00,
                                          0xff, 0x7f, 0x80, 0x1f, 0x8b, '\n'};
    const int rounds = 1 + int(rng() % 4);
    for (int r = 0; r < rounds && b.size() > 1; ++r) {
        const size_t n = b.size();
        switch (rng() % 7) {
        case 0:  // bit flips
            for (int k = 0; k < 1 + int(rng() % 8); ++k)
                b[1 + pos(n - 1)] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:  // a byte that matters to markup or numbers
            b[1 + pos(n - 1)] = interesting[rng() % sizeof interesting];
            break;
        case 2:  // cut short
            b.resize(1 + pos(n - 1));
            break;
        case 3: {  // a span deleted
            const size_t a = 1 + pos(n - 1), len = 1 + pos(std::min<size_t>(n - a, 4096));
            b.erase(b.begin() + long(a), b.begin() + long(std::min(n, a + len)));
            break;
        }
        case 4: {  // a span repeated
            const size_t a = 1 + pos(n - 1), len = 1 + pos(std::min<size_t>(n - a, 2048));
            const Bytes span(b.begin() + long(a), b.begin() + long(std::min(n, a + len)));
            b.insert(b.begin() + long(a), span.begin(), span.end());
            break;
        }
        case 5: {  // spliced with another input
            if (other.size() > 2) {
                const size_t a = 1 + pos(n - 1), c = 1 + pos(other.size() - 1);
                b.resize(a);
                b.insert(b.end(), other.begin() + long(c), other.end());
            }
            break;
        }
        default: {  // digits made large
            const size_t a = 1 + pos(n - 1);
            static const char* const big[] = {"99999999999999999999", "1e300", "-1", "4294967296", "nan"};
            const std::string s = big[rng() % 5];
            b.insert(b.begin() + long(a), s.begin(), s.end());
            break;
        }
        }
    }
    return b;
}

bool WriteSeed(const QString& dir, const QString& name, int reader, const QByteArray& content)
{
    QFile f(dir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const char kind = char(reader);
    f.write(&kind, 1);
    f.write(content);
    return true;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Zlib(const QByteArray& in)
{
    uLongf cap = compressBound(uLong(in.size()));
    QByteArray z(qsizetype(cap), '\0');
    if (compress(reinterpret_cast<Bytef*>(z.data()), &cap, reinterpret_cast<const Bytef*>(in.constData()),
                 uLong(in.size())) != Z_OK)
        return {};
    z.resize(qsizetype(cap));
    return z;
}

// Spectra whose arrays use the three numeric compressions, plain and followed by zlib
// (the writer makes none of them). The packed bytes are worked out from the published
// algorithms: linear prediction of six m/z, positive integers 0 1 15 16 300, short logged
// floats exp(0) - 1 and exp(1) - 1.
QByteArray NumpressSeed()
{
    const QByteArray linear = QByteArray::fromHex("407f400000000000d4e7200078ee2000888623");
    const QByteArray pic = QByteArray::fromHex("8717f6015c21");
    const QByteArray slof = QByteArray::fromHex("405900000000000000006400");
    auto doubles = [](std::initializer_list<double> v) {
        QByteArray b;
        for (double d : v)
            b.append(reinterpret_cast<const char*>(&d), 8);
        return b;
    };
    auto array = [](const QByteArray& bytes, const char* acc, const char* role) {
        const QByteArray b64 = bytes.toBase64();
        return "<binaryDataArray encodedLength=\"" + QByteArray::number(b64.size()) + "\">\n<cvParam cvRef=\"MS\" accession=\"" +
               acc + "\" name=\"compression\"/>\n" + role + "<binary>" + b64 + "</binary>\n</binaryDataArray>\n";
    };
    const QByteArray mz = "<cvParam cvRef=\"MS\" accession=\"MS:1000514\" name=\"m/z array\"/>\n";
    const QByteArray in = "<cvParam cvRef=\"MS\" accession=\"MS:1000515\" name=\"intensity array\"/>\n";
    const QByteArray f64 = "<cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\"/>\n";
    struct Item {
        int n;
        QByteArray x, y;
    };
    const Item items[] = {
        {6, array(linear, "MS:1002312", mz), array(linear, "MS:1002312", in)},
        {5, array(doubles({1, 2, 3, 4, 5}), "MS:1000576", f64 + mz), array(pic, "MS:1002313", in)},
        {2, array(doubles({1, 2}), "MS:1000576", f64 + mz), array(slof, "MS:1002314", in)},
        {6, array(Zlib(linear), "MS:1002746", mz), array(Zlib(linear), "MS:1002746", in)},
        {5, array(Zlib(doubles({1, 2, 3, 4, 5})), "MS:1000574", f64 + mz), array(Zlib(pic), "MS:1002747", in)},
        {2, array(doubles({1, 2}), "MS:1000576", f64 + mz), array(Zlib(slof), "MS:1002748", in)},
    };
    QByteArray spectra;
    int k = 0;
    for (const Item& it : items) {
        spectra += "<spectrum index=\"" + QByteArray::number(k) + "\" id=\"scan=" + QByteArray::number(k + 1) +
                   "\" defaultArrayLength=\"" + QByteArray::number(it.n) + "\">\n"
                   "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"1\"/>\n"
                   "<scanList count=\"1\">\n<scan>\n<cvParam cvRef=\"MS\" accession=\"MS:1000016\" "
                   "name=\"scan start time\" value=\"" + QByteArray::number(0.5 * (k + 1)) +
                   "\" unitAccession=\"UO:0000031\"/>\n</scan>\n</scanList>\n"
                   "<binaryDataArrayList count=\"2\">\n" + it.x + it.y + "</binaryDataArrayList>\n</spectrum>\n";
        ++k;
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1.0\">\n"
           "<run id=\"r\">\n<spectrumList count=\"" + QByteArray::number(k) + "\">\n" + spectra +
           "</spectrumList>\n</run>\n</mzML>\n";
}

// Small valid files of every kind, written by the library itself (and the numeric
// compressions, which it does not write).
int WriteSeeds(const QString& dir)
{
    QDir().mkpath(dir);
    const QString tmp = dir + QStringLiteral("/.tmp");
    QDir().mkpath(tmp);
    int written = 0;
    struct RawSeed {
        const char* name;
        bool zlib, gzip, chromatograms;
    };
    for (const RawSeed& s : {RawSeed{"spectra-zlib", true, false, false}, RawSeed{"spectra-plain", false, false, true},
                             RawSeed{"spectra-gzip", true, true, false}}) {
        MzmlWriter w;
        w.options.numScans = 4;
        w.options.gridPoints = 6;
        w.options.zlib = s.zlib;
        w.options.gzip = s.gzip;
        if (s.chromatograms)
            w.AddSrm({400.0, 200.0, {1.0, 1e4, 0.1, 0.0}});
        w.AddAnalyte({QStringLiteral("a"), {250.0}, {}, 1.0, 1e4, 0.1, 0.0});
        const QString p = tmp + QStringLiteral("/s.mzML");
        if (w.Write(p))
            written += WriteSeed(dir, QLatin1String(s.name), s.gzip ? mvfuzz::kGzipMzml : mvfuzz::kMzml, FileBytes(p));
    }
    written += WriteSeed(dir, QStringLiteral("spectra-numpress"), mvfuzz::kMzml, NumpressSeed());
    CComponentIO c;
    c.ComponentName(QStringLiteral("A"));
    c.AddCalLevel(CLevel(QStringLiteral("L1"), 1.0));
    {
        CProcMethod m;
        m.AddComponent(c);
        m.FileName(tmp + QStringLiteral("/m.PMD"));
        m.SetSaveFlag(1);
        if (m.SaveToDisk())
            written += WriteSeed(dir, QStringLiteral("method"), mvfuzz::kMethod, FileBytes(m.FileName()));
        m.ClearSaveFlag();
    }
    {
        CSequence s;
        CSeqRow row;
        row.RawFile(QStringLiteral("S1"));
        row.CalLevel(QStringLiteral("L1"));
        s.Add(row);
        s.FileName(tmp + QStringLiteral("/s.SLD"));
        s.SetSaveFlag(1);
        if (s.SaveToDisk())
            written += WriteSeed(dir, QStringLiteral("sequence"), mvfuzz::kSequence, FileBytes(s.FileName()));
        s.ClearSaveFlag();
    }
    {
        CCalibrationFile cal;
        CCalibrationData d(QStringLiteral("A"));
        cal.FileName(tmp + QStringLiteral("/c.vrmt"));
        cal.SetSaveFlag(1);
        if (cal.SaveToDisk())
            written += WriteSeed(dir, QStringLiteral("calibration"), mvfuzz::kCalibration, FileBytes(cal.FileName()));
        cal.ClearSaveFlag();
    }
    {
        CRsltFile r;
        r.FileName(tmp + QStringLiteral("/r.RST"));
        r.SetSaveFlag(1);
        if (r.SaveToDisk())
            written += WriteSeed(dir, QStringLiteral("result"), mvfuzz::kResult, FileBytes(r.FileName()));
        r.ClearSaveFlag();
    }
    {
        CKVRFile k;
        k.FileName(tmp + QStringLiteral("/k.KVR"));
        k.SetSaveFlag(1);
        if (k.SaveToDisk())
            written += WriteSeed(dir, QStringLiteral("document"), mvfuzz::kKvr, FileBytes(k.FileName()));
        k.ClearSaveFlag();
    }
    QDir(tmp).removeRecursively();
    return written;
}

// The valid shapes: each is read five times on each decoding road; false when one is
// refused. The ones small enough to mutate are appended to inputs.
bool CheckShapes(std::vector<Bytes>& inputs)
{
    QTemporaryDir dir;
    struct Shape {
        const char* name;
        MzmlWriter writer;
        bool mutate;
    };
    MzmlWriter gzip = mzmlshapes::SpectraThenChromatograms(1490000);
    gzip.options.gzip = true;
    const Shape shapes[] = {
        {"spectra then 1.49 MB of chromatograms", mzmlshapes::SpectraThenChromatograms(1490000), true},
        {"a batch of 512 small items across the lists", mzmlshapes::ManySmallItems(), true},
        {"the same 1.49 MB, gzip", gzip, true},
        {"spectra then 6 MB of chromatograms", mzmlshapes::SpectraThenChromatograms(6 << 20), false},
    };
    bool ok = true;
    for (const Shape& shape : shapes) {
        const QString path = dir.filePath(shape.writer.options.gzip ? QStringLiteral("s.mzML.gz") : QStringLiteral("s.mzML"));
        if (!shape.writer.Write(path)) {
            std::fprintf(stderr, "cannot write the shape \"%s\"\n", shape.name);
            return false;
        }
        for (int run = 0; run < 5; ++run)
            for (int threads : {0, 4}) {
                mvraw::SetDecodingThreadsForTests(threads);
                int code = 0;
                QString error;
                if (!mvraw::LoadMzml(path, code, error)) {
                    std::fprintf(stderr, "valid shape \"%s\" refused (%d threads): %s\n", shape.name, threads,
                                 qPrintable(error));
                    ok = false;
                }
                mvraw::SetDecodingThreadsForTests(-1);
            }
        if (shape.mutate) {
            Bytes b = ReadAll(path);
            b.insert(b.begin(), uint8_t(shape.writer.options.gzip ? mvfuzz::kGzipMzml : mvfuzz::kMzml));
            inputs.push_back(std::move(b));
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--write-seeds")) {
        const int n = WriteSeeds(args[1]);
        std::printf("%d seeds written\n", n);
        return n > 0 ? 0 : 1;
    }
    int mutations = 0, dump = -1;
    bool shapes = false;
    unsigned seed = 1;
    QString dumpPath;
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--mutations") && i + 1 < args.size())
            mutations = args[++i].toInt();
        else if (args[i] == QLatin1String("--shapes"))
            shapes = true;
        else if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            seed = args[++i].toUInt();
        else if (args[i] == QLatin1String("--dump") && i + 2 < args.size()) {
            dump = args[++i].toInt();
            dumpPath = args[++i];
            mutations = std::max(mutations, dump + 1);
        }
        else
            paths << args[i];
    }
    std::vector<Bytes> inputs;
    for (const QString& p : paths) {
        if (QFileInfo(p).isDir()) {
            QStringList files;
            QDirIterator it(p, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            files.sort();
            for (const QString& f : files)
                inputs.push_back(ReadAll(f));
        } else {
            inputs.push_back(ReadAll(p));
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: fuzz_replay [--mutations N] [--seed S] [--shapes] PATH... | --write-seeds DIR\n");
        return 2;
    }
    if (shapes && !CheckShapes(inputs))
        return 1;
    for (const Bytes& in : inputs)
        LLVMFuzzerTestOneInput(in.data(), in.size());
    std::mt19937 rng(seed);
    for (int m = 0; m < mutations; ++m) {
        const Bytes& base = inputs[size_t(m) % inputs.size()];
        const Bytes& other = inputs[rng() % inputs.size()];
        const Bytes b = Mutate(base, other, rng);
        if (m == dump) {
            QFile f(dumpPath);
            if (f.open(QIODevice::WriteOnly))
                f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
            return 0;
        }
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    std::printf("%zu inputs and %d mutations replayed%s\n", inputs.size(), mutations,
                shapes ? ", the valid shapes read" : "");
    return 0;
}
