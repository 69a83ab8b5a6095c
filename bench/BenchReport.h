#pragma once
// What every benchmark prints: a readable line per measurement, and one
// machine-readable "RESULT" line that scripts/bench.sh gathers into the
// table of docs/benchmarks.md.

#include <QString>
#include <QTextStream>

#include <cstdio>
#include <ctime>

namespace bench {

// measured and reference in the same unit; the ratio is measured/reference.
// lowerIsBetter: the target is "ratio (or value) at most target".
inline void report(const QString &name, double measured, double reference, const QString &unit,
                   const QString &referenceName, double target, bool targetIsRatio, const QString &note = QString())
{
    const double ratio = reference > 0 ? measured / reference : 0;
    const double judged = targetIsRatio ? ratio : measured;
    const QString verdict = target <= 0 ? QStringLiteral("-") : (judged <= target ? QStringLiteral("met") : QStringLiteral("MISSED"));
    const QString targetText = target <= 0 ? QStringLiteral("-")
                               : targetIsRatio ? QStringLiteral("<= %1x").arg(target)
                                               : QStringLiteral("< %1 %2").arg(target).arg(unit);
    QTextStream out(stdout);
    out << QStringLiteral("  %1: %2 %3 (reference %4: %5 %3, ratio %6) target %7: %8")
               .arg(name)
               .arg(measured, 0, 'f', 2)
               .arg(unit, referenceName)
               .arg(reference, 0, 'f', 2)
               .arg(ratio, 0, 'f', 2)
               .arg(targetText, verdict)
        << Qt::endl;
    out << "RESULT\t" << name << '\t' << QString::number(measured, 'f', 2) << '\t' << unit << '\t' << referenceName
        << '\t' << QString::number(reference, 'f', 2) << '\t' << QString::number(ratio, 'f', 2) << '\t' << targetText
        << '\t' << verdict << '\t' << note << Qt::endl;
}

inline double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Peak resident set of this process (VmHWM), in MiB.
inline double peakRssMiB()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1)
            break;
    }
    std::fclose(f);
    return kib / 1024.0;
}

} // namespace bench
