#pragma once
// The batch tool under the program's rules: the rights the window checks and the audit
// trail the window writes to. Before a batch is written the trail must take records
// (what the tool keeps of earlier runs goes in first), and a file that exists is written
// over only with the right the window asks for it: File Save (57603, "Authorize Save
// tallo file") for the batch's method and sequence, Save all result files (10916,
// "Authorize Save all result files") for its result files. After it, every file written
// has its file-tracking record (16 where one was replaced, else 0) and the batch one
// event, "Make batch", naming the sequence, the method and the input, in the name of
// the account that ran the tool.

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include "suite/ambrel/Ambrel.h"

class CSecurityCheck;

namespace makebatch {

struct Request;
struct Result;

class BatchAudit {
public:
    // The tool's session on the trail the system profile names, and its security client.
    BatchAudit();
    ~BatchAudit();
    BatchAudit(const BatchAudit&) = delete;
    BatchAudit& operator=(const BatchAudit&) = delete;

    // Request::beforeWriting: false, with the reason, when the trail cannot take records
    // or a right to write over a file that exists is refused (then nothing is written).
    bool MayWrite(const QStringList& files, QString* why);
    // The records of what was written (a batch that stopped half way too); false, with
    // the reason, when the trail did not take them now (*kept: they wait in the journal).
    bool Record(const Request& request, const Result& result, QString* why, bool* kept);

private:
    bool Authorize(unsigned nOperation, const QString& strAuthorization, const QStringList& files, QString* why);
    // A record of the tool's, with the account's identity and the time now.
    template <class Record>
    Record Identified() const;

    CAmbrel m_session;
    std::unique_ptr<CSecurityCheck> m_security;
    bool m_logging = false;     // a compliance database is in use
    QString m_computer, m_user, m_fullName, m_dataSet;
    QSet<QString> m_existed;    // files that were there before the batch
};

} // namespace makebatch
