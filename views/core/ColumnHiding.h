#pragma once
// The result column hiding dialog's decisions ("Result List Column Hiding", dialog
// 10158): a working copy of the bracket's hidden-column record that only OK writes back;
// OK is offered only while at least one column stays shown. The dialog runs through the
// prompt service; its window (views/) shows one box per column.
//
// Request "10158":  in  hidden (the record's bits)
//                   out hidden (the bits the boxes leave)

#include "suite/dorvex/Options.h"

class QObject;

class CResultColumnHiding {
public:
    static constexpr const char* kDialogId = "10158";

    // pColumns must not be null.
    CResultColumnHiding(CResultColumns* pColumns, QObject* pParent);
    int DoModal();

    // The box of a column: its control id and text, in column order (1 to 17).
    struct Box {
        unsigned nId;
        const char* pszText;
    };
    static const Box kBoxes[CResultColumns::kNumColumns];

    CResultColumns* m_pColumns;
    CResultColumns m_columns;
};
