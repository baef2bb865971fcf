#pragma once
// placeholder until the document's navigation lands
#include <QWidget>
class CMerovanDoc;
class CMerovanComponentList : public QWidget {
public:
    CMerovanComponentList(CMerovanDoc*, QWidget* parent) : QWidget(parent) {}
};
