#pragma once
// The test class is declared here so that moc reads only declarations; the
// JSON fixtures in the bodies stay out of its way.

#include <QObject>

class TestFirmwareDatabase final : public QObject
{
    Q_OBJECT

private slots:
    void integerValueRules_data();
    void integerValueRules();
    void textAndListRules();
    void everyFieldIsRead();
    void japaneseVariants_data();
    void japaneseVariants();
    void japaneseFlagComesFromTheApplication();
    void documentResults_data();
    void documentResults();
    void elementThatIsNotAnObjectHasDefaults();
    void headerAndAccessors();
    void findFirmwareForDisplay_data();
    void findFirmwareForDisplay();
    void firmwareIndexesForModel();
    void catalogSeriesFromName_data();
    void catalogSeriesFromName();
    void compareVersions_data();
    void compareVersions();
    void newerChangeLists();
    void mutatedDocumentsNeverCrash();
};
