// A document read a record at a time: its brackets and their result components are
// decoded from the file's bytes one after the other, and what is read is what was saved,
// whatever the size from which a record is left encoded until its turn. A damaged file
// gives the answer it gives when read whole.

#include "Fixtures.h"

#include "suite/dorvex/Serial.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using fixtures::ReadAll;
using fixtures::WriteAll;

// Records of the document's lists are left encoded from `bytes` on while it lives.
class PieceBytes {
public:
    explicit PieceBytes(qsizetype bytes) { dorvex::io::SetPieceBytesForTests(bytes); }
    ~PieceBytes() { dorvex::io::SetPieceBytesForTests(0); }
};

// From one byte on every bracket and component is a piece; from a few hundred some are;
// past the file's size none is (the file is read whole).
const qsizetype kSizes[] = {1, 300, 4096, dorvex::io::kPieceBytes, qsizetype(1) << 40};

class DocumentInPieces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = fixtures::MakeKVR();
        saved.FileName(Path("Batch.KVR"));
        saved.SetSaveFlag(1);
        ASSERT_NE(saved.SaveToDisk(), 0) << saved.GetErrorMessage().toStdString();
        saved.ClearSaveFlag();
        good = ReadAll(Path("Batch.KVR"));
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    CKVRFile saved;
    QByteArray good;
};

TEST_F(DocumentInPieces, WhatIsReadIsWhatWasSavedWhateverThePieces)
{
    for (const qsizetype size : kSizes) {
        SCOPED_TRACE(size);
        const PieceBytes pieces(size);
        CKVRFile back(Path("Batch.KVR"), 0);
        ASSERT_EQ(back.IsError(), 0) << back.GetErrorMessage().toStdString();
        back.ClearSaveFlag();
        back.FileName(saved.FileName());
        EXPECT_TRUE(back == saved);
        ASSERT_EQ(back.NumBrackets(), saved.NumBrackets());
        for (int b = 0; b < back.NumBrackets(); ++b) {
            const CTalloFile* read = back.Bracket(b)->GetTalloFile();
            const CTalloFile* kept = saved.Bracket(b)->GetTalloFile();
            ASSERT_EQ(read->NumComponents(), kept->NumComponents());
            EXPECT_EQ(read->NumSeqRows(), kept->NumSeqRows());
        }
        // Saved again, the same bytes.
        back.FileName(Path("Again.KVR"));
        back.SetSaveFlag(1);
        ASSERT_NE(back.SaveToDisk(), 0) << back.GetErrorMessage().toStdString();
        back.ClearSaveFlag();
        EXPECT_EQ(ReadAll(Path("Again.KVR")), good);
    }
}

// The brackets stay encoded until they are read: the envelope's reading leaves one piece
// a bracket (their components are pieces of the bracket's own reading), and the rest of
// the document is read as it stands.
TEST_F(DocumentInPieces, TheEnvelopeLeavesEachBracketEncoded)
{
    const PieceBytes pieces(1);
    dorvex::io::ReadState state;
    state.pieceLists = {QStringLiteral("data.brackets"), QStringLiteral("data.brackets.tallo.components")};
    QCborMap data;
    int version = 0;
    QString error;
    ASSERT_TRUE(dorvex::io::DecodeFileInPieces(good, CKVRFile::FormatName(), CKVRFile::kFormatVersion, data, version,
                                               error, state))
        << error.toStdString();
    EXPECT_EQ(version, CKVRFile::kFormatVersion);
    EXPECT_EQ(int(state.pieces.size()), saved.NumBrackets());
    for (const auto& piece : state.pieces)
        EXPECT_EQ(piece.list, QStringLiteral("data.brackets"));
    EXPECT_EQ(data.value(QStringLiteral("header")).toMap().value(QStringLiteral("creator")).toString(),
              QStringLiteral("analyst1"));
    EXPECT_EQ(data.value(QStringLiteral("bracketInUse")).toInteger(), 1);
}

TEST_F(DocumentInPieces, ADamagedFileGivesTheAnswerOfTheWholeReading)
{
    // The last place a name is written lies in the last bracket's components.
    const qsizetype lastName = good.lastIndexOf(QByteArray("Caffeine"));
    ASSERT_GT(lastName, good.size() / 2);
    const struct Damage {
        const char* name;
        std::function<QByteArray(const QByteArray&)> damage;
        const char* expectInMessage;
    } damages[] = {
        {"cut in the first bracket", [](const QByteArray& g) { return g.left(g.size() / 3); }, "truncated"},
        {"cut in the last component", [](const QByteArray& g) { return g.left(g.size() - 40); }, "truncated"},
        {"data after its end", [](const QByteArray& g) { return g + QByteArray(1, '\0'); }, "after its end"},
        {"a name that is no text in the last bracket",
         [lastName](const QByteArray& g) {
             QByteArray d = g;
             d[lastName] = char(0xff);
             return d;
         },
         "damaged encoding"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        WriteAll(Path("bad.KVR"), d.damage(good));
        QString first;
        for (const qsizetype size : kSizes) {
            SCOPED_TRACE(size);
            const PieceBytes pieces(size);
            CKVRFile bad(Path("bad.KVR"), 0);
            EXPECT_NE(bad.IsError(), 0);
            EXPECT_EQ(bad.NumBrackets(), 0) << "nothing half-read is kept";
            const QString message = bad.GetErrorMessage();
            EXPECT_TRUE(message.contains(QString::fromLatin1(d.expectInMessage))) << message.toStdString();
            if (first.isEmpty())
                first = message;
            EXPECT_EQ(message, first);
        }
    }
}

}  // namespace
