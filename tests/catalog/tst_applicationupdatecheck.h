#pragma once
// Declarations only: moc reads this file, the bodies live in the .cpp.

#include <QObject>

class TestApplicationUpdateCheck final : public QObject
{
    Q_OBJECT

private slots:
    void message_data();
    void message();
    void newerBuildWithChangeList();
    void platformFields();
    void messageBox_data();
    void messageBox();
};
