/*
 * Sends a power-save request to each downloaded, selected row that needs one and asks for the
 * update queue when the answers are in. startPowerSaveChanges() stores each DisplayQuery in its
 * row's activeQuery, and onCommandResult() finds the row again by address and by that pointer. The
 * pending counter tells when the last answer has come, while m_changePending records that a round
 * of requests is open. Both methods run through signals on the caller's row list and change it in
 * place.
 */
#include "lanupdate/PowerSaveChanger.h"

#include <QDebug>

#include "discovery/DisplayQuery.h"
#include "discovery/DisplayRowMerge.h"
#include "lanupdate/UpdateStatus.h"

PowerSaveChanger::PowerSaveChanger(DisplayRows *rows, QObject *parent) : QObject(parent), m_rows(rows) {}

void PowerSaveChanger::startPowerSaveChanges()
{
    m_changePending = false;
    for (int i = 0; i < m_rows->size(); ++i) {
        DisplayRow &row = (*m_rows)[i];
        // A row whose activeQuery is set must be skipped: overwriting the pointer would leave the
        // earlier query's answer without a matching row.
        if (!row.updateSelected || row.downloadState != ROW_DOWNLOADED || row.hasUpdateJob || row.activeQuery)
            continue;
        if (row.catalogSeries != SERIES_1 && row.catalogSeries != SERIES_2)
            continue;
        // Only modes 0 and 1 need the request; a row with another value goes to the queue
        // unchanged.
        if (row.powerSaveMode != 0 && row.powerSaveMode != 1)
            continue;
        row.commState = COMM_OK;
        auto *client = new DisplayQuery(this);
        row.activeQuery = client;
        connect(client, &DisplayQuery::resultReady, this, &PowerSaveChanger::onCommandResult);
        client->setRequestFlags(int(kPowerSaveOffBits));
        client->start(row.ipAddress, m_port, row.ip2Address);
        m_pending->started();
        m_changePending = true;
        qInfo().noquote() << "Display #" << i + 1 << "Requesting Power Save Mode change. Model:" << row.modelName;
    }
    // No request went out, so no answer will come to trigger the queue; it has to be requested
    // here.
    if (!m_changePending)
        emit queueRequested();
}

void PowerSaveChanger::onCommandResult(DisplayQueryReply reply)
{
    // Stays false when no row matches the sender, so queryAnswered() is emitted only for an answer
    // that was counted down.
    bool counted = false;
    for (int i = 0; i < m_rows->size(); ++i) {
        DisplayRow &row = (*m_rows)[i];
        if (row.ipAddress != reply.ipAddress)
            continue;
        // Only our own request's answer counts down; a row found by address
        // whose query belongs to someone else is left alone.
        if (row.activeQuery != sender())
            continue;
        const int n = i + 1;
        m_pending->answered();
        counted = true;
        qInfo().noquote() << "Display #" << n << "TCP status=" << reply.result << "for" << row.modelName << "at"
                          << row.ipAddress.toString();
        // A refused power-save change leaves the display as it was: its update
        // would run into power save, so it stays out of this run like a failed one.
        const bool refused = reply.result == ControlProtocol::kParseRefused;
        if (refused)
            qInfo().noquote() << "Display #" << n << "The display refused the Power Save Mode change.";
        // Deselecting the row is what keeps it out of the queue that starts once the round ends.
        if (reply.result != 0) {
            row.commState = COMM_NO_ANSWER;
            row.updateSelected = false;
            row.updateResult = UPDATE_IDLE;
            row.updateState = UPDATE_IDLE;
            qInfo().noquote() << "Display #" << n << "TCP error so canceling update for this display.";
        } else {
            row.updateResult = UPDATE_IDLE;
            row.commState = COMM_OK;
        }
        // The flags choose which reply fields are copied below. A refusal uses 0, so the row keeps
        // its earlier power values; flags of 0x4000 copy powerSaveMode alone.
        const quint32 bits = refused ? 0u : reply.requestFlags;
        if (bits & (0x4 | 0x400 | 0x800))
            row.powerState = rowPowerStateFromDisplayCode(reply.powerState);
        if (bits & (0x2000 | 0x4000 | 0x8000 | 0x10000))
            row.powerSaveMode = reply.powerSaveMode;
        if (bits & (0x800000 | 0x1000000 | 0x2000000)) {
            row.powerSaveModeVcp = reply.powerSaveModeVcp;
            qInfo().noquote() << "Display #" << n << "PowerSaveModeVCP" << reply.powerSaveModeVcp;
        }
        if (bits & 0x100000) {
            row.httpServerModeVcp = reply.httpServerModeVcp;
            qInfo().noquote() << "Display #" << n << "HTTPServerModeVCP" << reply.httpServerModeVcp;
        }
        // The query is still emitting the signal being handled, so it must not be deleted
        // directly. Clearing the pointer frees the row for a later query.
        row.activeQuery->deleteLater();
        row.activeQuery = nullptr;
        emit rowChanged(i);
    }
    if (counted)
        emit queryAnswered();
    emit controlsChanged(true);
    // The count covers everything on the counter in use, including queries of others who share it.
    // With three requests outstanding, the answers bring it to 2, 1 and 0, and only the last gets
    // past this test.
    if (m_pending->count() == 0 && m_changePending) {
        qInfo().noquote() << "Power Save Mode change completed. Starting firmware updates.";
        // Cleared before the signal, so that the same round cannot request the queue twice.
        m_changePending = false;
        emit queueRequested();
    }
}
