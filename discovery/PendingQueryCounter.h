#pragma once
// Control-protocol queries started and not yet answered, of every kind: the
// search and refresh queries, the per-row commands and the power-save change
// before an update. One counter is shared by all of them, so that the search
// side runs the firmware matching only when no query at all is outstanding.

class PendingQueryCounter
{
public:
    int count() const { return m_count; }
    void started() { ++m_count; }
    // One answer is in; the count never drops below zero. True when no query
    // is outstanding any more.
    bool answered()
    {
        if (m_count > 0)
            --m_count;
        return m_count == 0;
    }

private:
    int m_count = 0;
};
