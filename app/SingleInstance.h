#pragma once
// Holds a machine-wide (per user) name for the life of the process, so that a
// second start of the application can tell that one is already running. The
// name is released when the process ends, however it ends.

#include <QString>

class SingleInstance final
{
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    enum Result {
        Acquired,      // this process now holds the name
        AlreadyTaken,  // another running process holds it
        Unavailable,   // the name could not be checked; carry on as if acquired
    };

    explicit SingleInstance(const QString &name);
    ~SingleInstance();

    Result acquire();

private:
    QString m_name;
    int m_handle = -1;
};

// The name the application's instances share.
inline constexpr char kSingleInstanceName[] = "3F8A62C1-9B4D-4e17-A5C3-18D0E7B2F640";

// An audible signal without any window (a second start gives nothing else).
void singleInstanceBeep();
