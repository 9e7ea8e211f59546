// The help text of vcdx.
#include "commands.h"

namespace vcdxtool {

// Returns a raw string literal with static storage, so the pointer stays valid for the whole run
// and is never freed.
const char* usageText() {
    // Several statements here repeat rules the code enforces and must change together with it. The
    // order-command options (--for, --unique, --descending, --bag, --idx, --shared) and the rule
    // that --bag excludes --idx come from parseOrderArguments. The split between "keys --file" and
    // "keys TABLE TAG" comes from isOrderCommand. The 65518-byte memo limit and the YYYY-MM-DD and
    // T/F forms come from storedValue and displayValue. The exit statuses 0, 1 and 2 are kExitOk,
    // kExitFailure and kExitUsage. The VCDX_PASSWORD rule comes from tablePassword.
    return R"(usage: vcdx COMMAND TABLE [ARGUMENTS] [OPTIONS]

Commands:
  info TABLE                 header facts and fields as key=value lines
  dump TABLE [--csv] [--deleted] [--fields A,B] [--for EXPR]
            [--tag TAG [--scope LOW[:HIGH]]] [--query EXPR]
                             every record in natural order, or in the order
                             of the tag TAG limited to the keys from LOW to
                             HIGH (a LOW alone: the keys beginning with it). Deleted records
                             are always listed: the plain form marks them
                             with "*" in front of the record number; --csv
                             writes RFC 4180 CSV with a header row, and
                             --deleted adds a first column _deleted (1 or 0).
                             Dates show as YYYY-MM-DD, logicals as T or F.
                             Memo fields show their text; pictures and blobs
                             show as <picture N bytes> and <blob N bytes>,
                             texts over 65518 bytes as <text N bytes> (append
                             would store these words as the memo's text).
                             --for lists only the records for which the
                             logical xBase expression EXPR is true; --query
                             as well, answered from the table's orders
                             where they can.
  count TABLE EXPR           the number of records for which the logical
                             xBase expression EXPR is true (deleted ones
                             included), count=, and how much of it the
                             table's orders answered, optimised= full (the
                             orders alone), partial (the orders, then EXPR
                             on the records they leave) or none (EXPR on
                             every record).
  eval TABLE EXPR [--recno N]
                             the xBase expression EXPR on record N (the
                             first when not given, the blank record of an
                             empty table): type= C, N, D or L and
                             value= (dates as YYYY-MM-DD, logicals T or F,
                             numbers in plain decimal)
  create TABLE NAME:TYPE[:WIDTH[:DEC]] ...
                             a new empty table. Types: C (width 1-32767),
                             N (width 1-19, decimals up to width-2), D, L, M
                             (no width needed). An existing file is never
                             replaced.
  append TABLE               appends the CSV rows read from standard input,
                             in the layout dump --csv writes: a header row of
                             field names (any case; missing fields stay
                             blank; _deleted honoured). Nothing is appended
                             when any row is malformed or a value does not
                             fit its field. Memo fields take their text as
                             given (at most 65518 bytes). Prints appended=N.
  seek TABLE TAG KEY [--soft] [--exact]
                             looks KEY up in the order of the tag TAG and
                             prints recno=, found= (true or false) and eof=.
                             --soft stops on the next greater key when KEY
                             is not there; --exact lets a KEY shorter than
                             the key match only a whole key.
  set TABLE RECNO FIELD=VALUE ...
                             changes fields of record RECNO, the values
                             written as dump --csv shows them (an empty
                             VALUE blanks the field); every open tag follows
  export TABLE FILE [--fixed] [--for EXPR]
                             writes the records (deleted ones too) to the
                             new text FILE, one line each: values followed
                             by commas, texts in double quotes without
                             trailing blanks, dates as CCYYMMDD, logicals T
                             or F, numbers as stored; with --fixed the
                             stored bytes of each field instead. Memo fields
                             are left out. The file ends with byte 0x1A.
                             --for writes only the records for which EXPR
                             is true. Prints exported=N.
  import TABLE FILE [--fixed]
                             appends one record per line of FILE, written
                             as export writes it; values go to the fields
                             in order (memo fields passed over), cut to the
                             field width, missing ones left blank, extra
                             ones ignored. Prints imported=N.
  encrypt TABLE              enciphers every record and memo text of TABLE
                             under a password; every command then needs
                             the same password to read it. The table cipher
                             protects against casual reading only; it is
                             not strong encryption. Prints encrypted=N.
  decrypt TABLE              writes the records and memo texts back in
                             plain form; refused when the password does not
                             fit the records. Prints decrypted=N.
  delete TABLE RECNO         marks record RECNO deleted
  recall TABLE RECNO         clears the deletion mark of record RECNO
  pack TABLE                 removes the deleted records for good, and the
                             memos only they used. The packed table is
                             written beside the old one and put in its place
                             at once: a crash leaves either the old table or
                             the packed one. Needs the table to itself (no
                             --shared). Prints records=N.
  zap TABLE [--yes]          removes every record and memo. Asks on the
                             terminal first; without a terminal it refuses
                             unless --yes is given. Prints records=0.
  keys --file FILE [TAG]     the keys of an index file read on its own (a
                             CDX needs TAG when it holds several): one line
                             per key in leaf order, the record number, a
                             tab and the key. Without the table numbers and
                             dates both print as plain numbers; control
                             bytes print as \xHH.
  check --file FILE          the tree of every tag of an index file: links,
                             parent keys, key counts, free space and key
                             order; prints each problem, exit 1 when any.
  index TABLE TAG EXPR [--for EXPR] [--unique] [--descending]
            [--bag FILE | --idx FILE]
                             builds an order on EXPR: a tag TAG of the
                             table's own .CDX, of the compound file FILE
                             (--bag), or the single index file FILE (--idx,
                             TAG unused). Prints order= and file=.
  reindex TABLE              rebuilds every order of the table's .CDX.
                             Prints rebuilt=N.
  tags TABLE                 one line per order of the table's .CDX: the
                             tag, then file=, kind= (compound or single),
                             key=, for=, type= (C N D L), length=, keys=
                             and flags=, tab-separated.
  keys TABLE TAG             the keys of the order TAG in leaf order, the
                             record number, a tab and the key by key type:
                             texts without trailing blanks, numbers in
                             plain decimal, dates as YYYY-MM-DD, T or F.
  check TABLE                every order of the table's .CDX against the
                             table: the tree as check --file checks it, and
                             each record's key (each record passing the
                             FOR condition holds its key exactly once; a
                             unique order each key value once). Prints each
                             problem, exit 1 when any.
  lock-test TABLE            opens the table shared and tells which locks
                             other programs hold on it, as key=value lines:
                             file_locked (the whole table), header_locked
                             (appends held off; finding it locked takes a
                             second), locked_records (numbers, or "all").
  fts build TABLE FILE.ia    a new full-text index of every record image,
                             deleted ones included, in physical order (an
                             old index at FILE.ia is replaced). Prints
                             indexed=N.
  fts search FILE.ia TEXT    the numbers of the records holding every word
                             of TEXT (any case, accents ignored, parts of
                             words too), one per line, ascending

Options:
  --shared                   open the table shared instead of exclusive
  --lock-scheme A|B          where shared tables keep their lock bytes:
                             A (default) from 1 GiB, B just below 2 GiB;
                             every program sharing a table must agree
  --help                     this text

Passwords of enciphered tables come from the environment variable
VCDX_PASSWORD or, when it is unset and a terminal is attached, from a
prompt that does not echo; never from the command line.

Exit status: 0 success, 1 failure, 2 wrong command line.
)";
}

}  // namespace vcdxtool
