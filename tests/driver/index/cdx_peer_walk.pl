# Walks one tag of a compound index file with the Perl XBase reader and
# prints record number, tab, key per line (control bytes as \xHH).
# Arguments: FILE TAG TYPE (C, N, D or L). Exit 77 when the reader is missing.
use strict;
BEGIN { eval { require XBase::Index; 1 } or exit 77; }
my ($file, $tag, $type) = @ARGV;
my $index = XBase::Index->new($file, tag => $tag, type => $type) or die XBase::Index->errstr;
$index->prepare_select;
while (my @d = $index->fetch) {
    my $k = $d[0];
    $k =~ s/ +$// if $type eq 'C' or $type eq 'L';
    $k =~ s/([\x00-\x1f\x7f\\])/sprintf("\\x%02X",ord($1))/ge;
    print "$d[1]\t$k\n";
}
