#pragma once
// Audit record types of the compliance database and the arrays in which the program
// collects them before handing them to a session (CAmbrel).
//
// Records are plain values: adding one to an array copies it. Time stamps are OLE
// automation dates (days since 1899-12-30 00:00, local time, as a double); 0.0 means
// "no time stamp" and the store then uses the commit time.

#include <QString>
#include <vector>

// One changed item with its old and new value (a field-change record).
struct DBHistoryRecord {
    double m_dtTimeStamp = 0.0;   // the time of the action (OLE date); 0.0: the store sets the commit time
    QString m_strComputerName;
    QString m_strUserName;
    QString m_strFullName;
    QString m_strApplication;
    QString m_strDataSetName;
    QString m_strFirstRow;
    QString m_strLastRow;
    QString m_strAction;
    QString m_strItem;
    QString m_strOldValue;
    QString m_strNewValue;
    QString m_strFileName;
    QString m_strComponentName;
    QString m_strExtra1;
    QString m_strExtra2;
    QString m_strExtra3;

    bool operator==(const DBHistoryRecord&) const = default;
};

// One operation that matters ("Save Tallo file", "Manual integration", ...).
struct DBEventRecord {
    int m_nEventType = 0;         // the program sets 0; kept as it is in the store
    double m_dtTimeStamp = 0.0;   // local time of the call (OLE date), 0.0 when unknown
    QString m_strComputerName;
    QString m_strUserName;
    QString m_strFullName;
    QString m_strApplication;
    QString m_strDataSetName;
    QString m_strExtra1;
    QString m_strEvent;
    QString m_strExtra2;
    QString m_strDetail;          // quoted path of the file concerned, or empty

    bool operator==(const DBEventRecord&) const = default;
};

// Tracking actions of a file-tracking record.
enum : int {
    kFileTrackingNew = 0,       // the file was written new
    kFileTrackingReplaced = 16, // a file of that name was replaced
};

// One file written by the program.
struct DBFileTrackingRecord {
    double m_dtTimeStamp = 0.0;   // local time of the call (OLE date), 0.0 when unknown
    QString m_strComputerName;
    QString m_strUserName;
    QString m_strFullName;
    QString m_strApplication;
    QString m_strDataSetName;
    int m_nTrackingAction = kFileTrackingNew;
    QString m_strFileName;        // name with extension
    QString m_strFolder;          // drive and folder, with the closing separator

    bool operator==(const DBFileTrackingRecord&) const = default;
};

// A growable array of records held by value, with the calls the program uses.
template <class T>
class CDBRecordArray {
public:
    using value_type = T;

    // Appends a copy; answers its index.
    int Add(const T& record) {
        m_items.push_back(record);
        return static_cast<int>(m_items.size()) - 1;
    }
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }
    // Resizes to nNewSize records (new ones default-constructed); the grow-by
    // argument is accepted for the usual call SetSize(0, -1) and not needed.
    void SetSize(int nNewSize, int nGrowBy = -1) {
        (void)nGrowBy;
        m_items.resize(nNewSize > 0 ? static_cast<size_t>(nNewSize) : 0u);
    }
    void RemoveAll() { m_items.clear(); }
    void RemoveAt(int index) {
        if (index >= 0 && index < GetSize())
            m_items.erase(m_items.begin() + index);
    }

    T& operator[](int index) { return m_items.at(static_cast<size_t>(index)); }
    const T& operator[](int index) const { return m_items.at(static_cast<size_t>(index)); }
    T& ElementAt(int index) { return (*this)[index]; }
    const T& GetAt(int index) const { return (*this)[index]; }
    void SetAt(int index, const T& record) { (*this)[index] = record; }
    // Appends every record of another array; answers the index of the first one added.
    int Append(const CDBRecordArray& other) {
        const int first = GetSize();
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
        return first;
    }

    typename std::vector<T>::iterator begin() { return m_items.begin(); }
    typename std::vector<T>::iterator end() { return m_items.end(); }
    typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<T> m_items;
};

class CDBHistoryArray : public CDBRecordArray<DBHistoryRecord> {};
class CDBEventArray : public CDBRecordArray<DBEventRecord> {};
class CDBFileTrackingArray : public CDBRecordArray<DBFileTrackingRecord> {};
