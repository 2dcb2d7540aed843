#pragma once
// Generated sample data for a directory that someone is trying out, and for
// the benchmarks: categories, companies and persons with Turkish names,
// cities, districts, postal codes and telephone numbers, stored as the
// entry screens store them (capitals by the Turkish alphabet, e-mail and
// web addresses as typed).

#include <QString>
#include <QStringList>

namespace setup {

struct SampleCounts {
    int companies = 0;
    int persons = 0;
};

// One generated record: the 17 values in stored order. The same seed and
// index always give the same record.
QStringList sampleCompany(quint32 seed, int index);
QStringList samplePerson(quint32 seed, int index);

// The category names the generated records use.
QStringList sampleCompanyCategories();
QStringList samplePersonCategories();

// Adds the categories that are not there yet and the given numbers of
// companies and persons to firmalar.mdb in `folder`, all in one
// transaction: on failure nothing is added. Throws store::StoreError.
void addSampleData(const QString& folder, SampleCounts counts, quint32 seed = 1);

}  // namespace setup
