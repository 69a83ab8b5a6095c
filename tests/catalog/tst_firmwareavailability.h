#pragma once
// Declarations only: moc reads this file, the bodies with their JSON fixtures
// live in the .cpp.

#include <QObject>

class TestFirmwareAvailability final : public QObject
{
    Q_OBJECT

private slots:
    void status_data();
    void status();
    void manualPowerCycle_data();
    void manualPowerCycle();
    void secondAddress_data();
    void secondAddress();
    void releaseValuesAreCopied();
    void missingReleaseKeepsCopiedValues();
    void refreshNeverClearsSelection();
    void everyRowIsEvaluatedInOrder();
};
