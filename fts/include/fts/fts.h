/* fts32: full-text index files for the catalog. One index file holds the
 * texts of one table's records, numbered 1, 2, 3... in the order they were
 * added, and answers "which records contain all of these words".
 *
 * Search rule (the same for FtsSet's candidates and for FtsVerify):
 *  - The search text is split at blanks, tabs and line ends into words; a
 *    record matches when its text contains every word as a substring
 *    ("beat" finds "Beatles", "les abb" finds "Beatles - Abbey Road").
 *  - Case and accents do not count. Both texts are folded first: ASCII and
 *    the letters of Latin-1 and Latin Extended-A lose case and accents
 *    ("É" and "é" become "e", "Ł" becomes "l"), and "ß", "æ", "œ", "ĳ"
 *    become "ss", "ae", "oe", "ij". Other characters are kept as they are.
 *    Runs of blanks count as one blank (no word holds a blank anyway).
 *  - Texts are UTF-8. A byte that does not start a valid UTF-8 sequence is
 *    read as the Latin-1 character of that value, so tables written in a
 *    single-byte code page still fold and match sensibly.
 *  - Words of 3 characters or more are looked up in the trigram index;
 *    shorter words as the trigrams they begin (each text is stored with two
 *    blanks after it, so every character begins one). A short word that
 *    begins so many trigrams that it is in most texts anyway (a common
 *    letter) is checked against each stored text instead. Either way short
 *    words find the same records they would with FtsVerify. Files written
 *    before that padding (version 1) check every short word against each
 *    text.
 *  - Characters with a meaning in query languages (quotes, '*', '^', ':',
 *    parentheses, AND/OR/NOT) are plain text here.
 *
 * Durability: adds are written in batches; a batch is committed when it
 * reaches 5000 records and before every FtsSet, FtsDelete, FtsNumRecs and
 * FtsClose. A process killed during adds leaves a file that opens, holding
 * the records of every committed batch; FtsNumRecs and the next FtsAdd
 * then continue from what the file holds. FtsClose after 1000 adds or more
 * merges the index into one piece, which makes searches faster.
 *
 * Handles: positive integers; each is one open file. A file may be open
 * through one handle at a time in a process. Calls are serialised by the
 * library, so handles may be used from several threads.
 */
#ifndef FTS_FTS_H
#define FTS_FTS_H

#if defined(_WIN32)
#  if defined(FTS_BUILDING)
#    define FTS_API __declspec(dllexport)
#  else
#    define FTS_API __declspec(dllimport)
#  endif
#else
#  define FTS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes: every function returns one of these when it fails. */
#define FTS_E_HANDLE        (-1)  /* not a handle of an open index file */
#define FTS_E_ARGUMENT      (-2)  /* a null text or path, or an unknown mode */
#define FTS_E_NOT_FOUND     (-3)  /* FtsOpen: no file at the path */
#define FTS_E_EXISTS        (-4)  /* FtsCreate: a file is already at the path */
#define FTS_E_NOT_INDEX     (-5)  /* the file is not a full-text index of ours */
#define FTS_E_DAMAGED       (-6)  /* the file is an index but cut short or corrupt */
#define FTS_E_READ_ONLY     (-7)  /* FtsAdd/FtsDelete on a file opened read-only */
#define FTS_E_IO            (-8)  /* the file could not be read or written (disk full, locked, ...) */
#define FTS_E_TOO_MANY      (-9)  /* too many index files open at once */
#define FTS_E_SEARCH_LONG   (-10) /* search text longer than 255 characters */
#define FTS_E_SEARCH_EMPTY  (-11) /* search text holds no word */
#define FTS_E_NO_RECORD     (-12) /* FtsDelete: no record of that number in the index */
#define FTS_E_NO_KEYS       (-13) /* FtsSet: the index holds no records at all */
#define FTS_E_IN_USE        (-14) /* the file is already open through another handle */
#define FTS_E_FULL          (-15) /* FtsAdd: record numbers exhausted */
#define FTS_E_VERSION       (-16) /* an index written by a newer version of the library */

#define FTS_MAX_SEARCH 255        /* characters of a search text */
#define FTS_VERIFY_WORDS 4        /* FtsVerify mode: the search rule above */

/* Creates a new, empty index file at `path` (UTF-8) and opens it. Fails with
 * FTS_E_EXISTS rather than replace a file. The numeric arguments are taken
 * for the callers that pass them (20, 2, 1, 1) and select nothing.
 * Returns a handle (> 0) or an error code. */
FTS_API int FtsCreate(const char* path, int keyLength, int mode, int flags, int share);

/* Opens an existing index file. A file that cannot be written is opened
 * read-only: searches work, FtsAdd and FtsDelete return FTS_E_READ_ONLY.
 * The numeric arguments (20, 1) select nothing.
 * Returns a handle (> 0), or FTS_E_NOT_FOUND, FTS_E_NOT_INDEX, FTS_E_DAMAGED,
 * FTS_E_VERSION, FTS_E_IN_USE, FTS_E_TOO_MANY, FTS_E_IO, FTS_E_ARGUMENT. */
FTS_API int FtsOpen(const char* path, int keyLength, int share);

/* Adds the text of one record (zero-terminated, UTF-8). Returns its record
 * number: one more than the highest number ever given out by this file,
 * also when records were deleted since. Empty texts get a number too, so
 * numbers stay in step with the table. Negative: an error code; a failed
 * add (other than FTS_E_HANDLE, FTS_E_ARGUMENT, FTS_E_READ_ONLY and
 * FTS_E_FULL) still uses up its number, so a build that reports the error
 * and goes on keeps the later records' numbers equal to their table
 * numbers. When a batch cannot be written, its records are lost (searches
 * do not find them) but their numbers are not given out again. */
FTS_API long FtsAdd(int handle, const char* text);

/* Removes record `recno`; its number is not given out again.
 * Returns 0, or FTS_E_NO_RECORD, FTS_E_READ_ONLY, FTS_E_HANDLE, FTS_E_IO. */
FTS_API int FtsDelete(int handle, long recno);

/* Finds the records that match `searchText` (at most 255 characters) and
 * makes them ready for FtsNextRec in ascending order. Returns the number of
 * candidates (> 0), 0 when none match, FTS_E_NO_KEYS when the index holds no
 * records, or another error code (FTS_E_SEARCH_EMPTY, FTS_E_SEARCH_LONG, ...).
 * Every candidate passes FtsVerify against the text it was added with. */
FTS_API int FtsSet(int handle, const char* searchText);

/* The next candidate of the last FtsSet; 0 once all have been returned,
 * negative on error. */
FTS_API long FtsNextRec(int handle);

/* 1 when `recordText` matches `searchText` by the search rule, 0 when it
 * does not; FTS_E_ARGUMENT for a null text or a mode other than
 * FTS_VERIFY_WORDS (4), FTS_E_SEARCH_EMPTY, FTS_E_SEARCH_LONG, FTS_E_HANDLE. */
FTS_API int FtsVerify(int handle, const char* recordText, const char* searchText, int mode);

/* Number of records in the index (added and not deleted), or an error code. */
FTS_API long FtsNumRecs(int handle);

/* Copies the text held for record `recno` (its folded form, as searches see
 * it) into `buffer` of `size` bytes, zero-terminated and cut to fit. Returns
 * the text's full length in bytes, FTS_E_NO_RECORD, FTS_E_ARGUMENT (null
 * buffer or size < 1) or another error code. */
FTS_API long FtsText(int handle, long recno, char* buffer, long size);

/* Commits pending adds and closes the file; the handle is released even
 * when the commit fails. Returns 0 or an error code. */
FTS_API int FtsClose(int handle);

#ifdef __cplusplus
}
#endif

#endif
