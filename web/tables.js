// The program's own tables for the page's script, written from the program's sources by
// tools/pagetables (src/frontends/web/page_tables.cpp): not to be edited; a native test
// keeps it equal to them.

// The intro's moments the program reports as its run comes to them (moments::MomentKind):
// {kind, retrace, a, b}.
export const kMomentKind = Object.freeze({ graphics: 0, tune: 1, captions: 2, stop: 3, text: 4, end: 5 });
