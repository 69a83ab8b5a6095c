#pragma once
// The window's confirmation before a LAN update: the cautions once per run,
// then the list of displays with notes and the estimate. Emits confirmed()
// when the operator chose Yes; the power-save preparation follows.

#include <QObject>
#include <functional>

#include "discovery/DisplayRecords.h"
#include "lanupdate/UpdateRollout.h"

class QDialog;
class QWidget;

class UpdateConfirmation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateConfirmation)

public:
    // rows belong to the window and outlive this object.
    UpdateConfirmation(const DisplayRows *rows, QWidget *window);

    void setShowAssetTag(bool on) { m_showAssetTag = on; }
    void setSimultaneousUpdateLimit(int limit) { m_limit = limit; }
    void setSwitchPowerSaveToNormal(bool on) { m_switchPowerSaveToNormal = on; }
    // The staged rollout the run will follow, shown below the list.
    void setRolloutPolicy(const UpdateRollout::Policy &policy) { m_rollout = policy; }
    bool cautionsAccepted() const { return m_cautionsAccepted; }
    // Ticked rows the table's filter hides; the confirmation names their number.
    void setHiddenTickedCounter(std::function<int()> counter) { m_hiddenTicked = std::move(counter); }

    // Lets tests answer the modal dialogs: called with each dialog before it
    // runs; a non-negative return is taken as its result instead of exec().
    void setDialogHook(std::function<int(QDialog *)> hook) { m_dialogHook = std::move(hook); }

public slots:
    void confirmFirmwareUpdate();

signals:
    void confirmed();

private:
    int run(QDialog *dialog);

    const DisplayRows *m_rows;
    QWidget *m_window;
    bool m_showAssetTag = false;
    int m_limit = 5;
    bool m_switchPowerSaveToNormal = false;
    UpdateRollout::Policy m_rollout;
    bool m_cautionsAccepted = false;
    std::function<int(QDialog *)> m_dialogHook;
    std::function<int()> m_hiddenTicked;
};
