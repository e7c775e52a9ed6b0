/*
 * Finds the study row that equals the input layer and copies the teach row of the same number into
 * the teach layer. The row counts are compared first, so a row number found in one matrix also
 * exists in the other.
 */
#include "engine/teach_lookup.h"

#include <algorithm>

namespace kalimora {

TeachLookup FindTeachRow(const MainModule& m) {
    using Outcome = TeachLookup::Outcome;
    if (!m.StudyDataLoaded) return {Outcome::NoStudyData};
    if (!m.TeachDataLoaded) return {Outcome::NoTeachData};
    if (m.MatrixStudyData.RowUpper != m.MatrixTeachData.RowUpper) return {Outcome::RowCountsDiffer};
    const auto columns = static_cast<std::ptrdiff_t>(m.StudyColumnUpper) + 1;
    for (std::size_t r = 0; r < m.MatrixStudyData.RowCount(); ++r) {
        const auto study = m.MatrixStudyData.Row(r);
        // Doubles are compared exactly: an input of 0.1 + 0.2 misses a stored 0.3.
        if (std::equal(study.begin(), study.begin() + columns, m.MatrixInputLayer.begin())) return {Outcome::Found, r};
    }
    return {Outcome::NoMatchingRow};
}

TeachLookup LookUpTeachSignal(MainModule& m) {
    const TeachLookup lookup = FindTeachRow(m);
    if (lookup.outcome == TeachLookup::Outcome::Found) {
        const auto teach = m.MatrixTeachData.Row(lookup.row);
        std::copy(teach.begin(), teach.begin() + m.TeachColumnUpper + 1, m.MatrixTeachLayer.begin());
    }
    return lookup;
}

}  // namespace kalimora
