#include "FuzzTarget.h"

#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/raw/RawData.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mvfuzz {

const char* Extension(int reader)
{
    static const char* const ext[kReaderCount] = {"mzML", "mzML.gz", "KVR", "SLD", "RST", "PMD", "vrmt"};
    return reader >= 0 && reader < kReaderCount ? ext[reader] : "bin";
}

namespace {

// The text of a plain or gzip file; false when the gzip stream is damaged.
bool TextOf(const uint8_t* data, size_t size, QByteArray& text)
{
    if (size < 2 || data[0] != 0x1f || data[1] != 0x8b) {
        text = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
        return true;
    }
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = uInt(size);
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK && text.size() < (qsizetype(64) << 20)) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        text.append(buf, qsizetype(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END && zs.avail_in == 0;
}

[[noreturn]] void Disagreement(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

}  // namespace

void CheckMzml(const QString& path, const uint8_t* data, size_t size)
{
    int code = 0, threadedCode = 0;
    QString error, threadedError;
    mvraw::SetDecodingThreadsForTests(0);
    const bool serial = mvraw::LoadMzml(path, code, error) != nullptr;
    mvraw::SetDecodingThreadsForTests(4);
    const bool threaded = mvraw::LoadMzml(path, threadedCode, threadedError) != nullptr;
    mvraw::SetDecodingThreadsForTests(-1);
    if (serial != threaded || code != threadedCode || error != threadedError)
        Disagreement("the scanning thread and the decoding threads read the file differently",
                     error + QStringLiteral("\n") + threadedError);
    // Where the reader calls the XML broken, an XML parser must find it broken too. Only
    // the reader's words for markup count: an array's own fault (a numeric compression's
    // value cut short) says nothing of the XML around it.
    const bool claimsBrokenXml =
        !serial && !error.contains(QLatin1String("gzip")) &&
        (error.contains(QLatin1String("the XML is not well-formed")) ||
         error.contains(QLatin1String("the file is truncated")) || error.contains(QLatin1String("the file ends inside")));
    QByteArray text;
    if (!claimsBrokenXml || !TextOf(data, size, text))
        return;
    QXmlStreamReader xml(text);
    while (!xml.atEnd())
        xml.readNext();
    if (!xml.hasError())
        Disagreement("a well-formed file was refused as broken XML", error);
}

}  // namespace mvfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mvfuzz;
    if (size < 1)
        return 0;
    static QTemporaryDir dir;
    const int reader = data[0] % kReaderCount;
    const QString path = dir.filePath(QStringLiteral("input.") + QLatin1String(Extension(reader)));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    switch (reader) {
    case kMzml:
    case kGzipMzml: {
        CheckMzml(path, data + 1, size - 1);
        break;
    }
    case kKvr: {
        CKVRFile f(path, 0);
        break;
    }
    case kSequence: {
        CSequence f(path, 1);
        break;
    }
    case kResult: {
        CRsltFile f(path, 1);
        break;
    }
    case kMethod: {
        CProcMethod f(path);
        break;
    }
    default: {
        CCalibrationFile f(path, 0);
        break;
    }
    }
    return 0;
}
