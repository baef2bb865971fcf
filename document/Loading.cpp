#include "document/MerovanDoc.h"

#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

namespace {

// String 10227: "Error in opening file <%s>".
void ShowOpenError(const QString& strPath) {
    platform::MessageBox(LoadStringRes(10227).replace(QStringLiteral("%s"), strPath));
}

} // namespace

// ---------------------------------------------------------------------------------
// Loading

bool CMerovanDoc::OpenKVRFile(const QString& strPath) {
    ShowOpenError(strPath);
    return false;
}

bool CMerovanDoc::OpenSequenceFile(const QString& strPath) {
    ShowOpenError(strPath);
    return false;
}

bool CMerovanDoc::OpenResultFile(const QString& strPath) {
    ShowOpenError(strPath);
    return false;
}

void CMerovanDoc::CompleteOpen() {
    PostToMainWindow(ID_BUILD_VIEWS);
}
