#pragma once
// The few record state changes the blob functions and the rich text editor need: start
// editing the current record (or append one to an empty dataset), post and cancel. Each acts
// only when the dataset's state allows it and answers whether the dataset ended up as wanted.
// errorMode: 0 platform errors are dropped, 1 shown with ShowError, 2 raised again.

class DataSet;

// True when the dataset is editing or inserting afterwards. On an empty dataset a record is
// appended only with appendWhenEmpty; without it the answer is false.
bool EditRecord(DataSet *dataSet, bool appendWhenEmpty, int errorMode = 0);
// Posts a pending edit; true when the dataset is browsing afterwards (also without an edit).
bool PostRecord(DataSet *dataSet, int errorMode);
// Discards a pending edit; true unless an error stopped it.
bool CancelRecord(DataSet *dataSet, int errorMode);
