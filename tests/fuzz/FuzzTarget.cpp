#include "FuzzTarget.h"

#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/raw/RawData.h"

#include <QFile>
#include <QTemporaryDir>

namespace mvfuzz {

const char* Extension(int reader)
{
    static const char* const ext[kReaderCount] = {"mzML", "mzML.gz", "KVR", "SLD", "RST", "PMD", "vrmt"};
    return reader >= 0 && reader < kReaderCount ? ext[reader] : "bin";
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
        int code = 0;
        QString error;
        mvraw::LoadMzml(path, code, error);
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
