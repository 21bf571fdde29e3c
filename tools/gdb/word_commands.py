# SPDX-License-Identifier: MIT
# gdb commands that read the word-level world of a program linked with the runtime: packed
# strings and vectors at word addresses, word-level frames, the coroutines and their call
# chains. The runtime library carries this file in its .debug_gdb_scripts section, so gdb
# loads it for every program linked with the library; `source` loads it by hand.
#
#   word string ADDR           the packed string at word address ADDR
#   word vector ADDR [COUNT]   COUNT words (default 8) of the vector at ADDR
#   word frame [FRAME]         the running word-level frame, or the one at word address FRAME
#   word coroutines            every coroutine: control block, state, parent, size, body
#   word backtrace [CO]        the word-level call chain of coroutine CO (default: the running one)
#
#   $word(ADDR)                the word at word address ADDR, in any expression
#   $word_frame()              the word address of the running word-level frame
#
# ADDR, COUNT, FRAME and CO are gdb expressions, so `word string P[3]` shows the string that
# is the first argument of the procedure whose frame is P, and so does
# `word string $word($word_frame() + 3)` where gdb has optimised P away.
import struct

import gdb

# Words of a coroutine control block (word 0 of its stack vector); frames start at costack.
COFRAME, COPARENT, COLINK, COBODY, COSIZE, CORESULT, COSTACK = range(7)
# Words of a frame: the caller's frame, 0, the procedure's entry, then the arguments.
FRAME_CALLER, FRAME_ENTRY, FRAME_FIRST_ARGUMENT = 0, 2, 3
# Global slots the commands read.
CURRCO, COCHAIN = 7, 8
UNSET_MARKER = 0xEFEF0000
# No chain is this deep; a longer walk has met a broken link.
MOST_FRAMES = 100000


def _pointer_bytes():
    return gdb.lookup_type("char").pointer().sizeof


def _base():
    """Host byte address of word address 0: 0 on a 32-bit host, else the program's image."""
    if _pointer_bytes() == 4:
        return 0
    return int(gdb.parse_and_eval("(unsigned long)&__executable_start"))


def _host(byte_offset):
    """Host address of a byte offset from the base (a word address times 4, a procedure value)."""
    if _pointer_bytes() == 4:
        return byte_offset & 0xFFFFFFFF
    return _base() + byte_offset


def _word_of_host(address):
    """Word address of a host address; on a 32-bit host the upper half has negative ones."""
    if _pointer_bytes() == 4 and address & 0x80000000:
        address -= 1 << 32
    return (address - _base()) >> 2


def _read_bytes(address, count):
    try:
        return bytes(gdb.selected_inferior().read_memory(address, count))
    except gdb.MemoryError:
        raise gdb.GdbError("cannot read %d bytes at host address 0x%x" % (count, address))


def _read(address, count):
    return list(struct.unpack("<%di" % count, _read_bytes(address, 4 * count)))


def words(w, count):
    """count words from word address w."""
    if w == 0:
        raise gdb.GdbError("word address 0 is the null address: it refers to no object")
    return _read(_host(4 * w), count)


def word(w):
    return words(w, 1)[0]


def _word_value(expression):
    """A gdb expression as a word (32-bit signed)."""
    try:
        value = int(gdb.parse_and_eval(expression))
    except gdb.error as e:
        raise gdb.GdbError(str(e))
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def _globals():
    if not gdb.selected_inferior().pid:
        raise gdb.GdbError("the program is not running")
    g = int(gdb.parse_and_eval("(unsigned long)rt_globals"))
    if g == 0:
        raise gdb.GdbError("the word-level world has not started yet (no global vector)")
    return g


def global_word(n):
    value = _read(_globals() + 4 * n, 1)[0]
    if value == UNSET_MARKER - (1 << 32) + n:
        raise gdb.GdbError("global %d is still unset: the root coroutine is made when rootstart runs" % n)
    return value


def _function_block(address):
    """The outermost block of the function with code at host address, or None."""
    try:
        block = gdb.block_for_pc(address)
    except RuntimeError:
        return None
    while block is not None and block.superblock is not None and not (
        block.superblock.is_static or block.superblock.is_global
    ):
        block = block.superblock
    if block is None or block.function is None:
        return None
    return block


def _short_name(name):
    name = name.replace("(anonymous namespace)::", "")
    return name.split("(")[0]


def procedure_name(value):
    """The name of procedure value `value`: its code's symbol, or what the value is instead."""
    if (value & 0xFFFF0000) == UNSET_MARKER and value < 0:
        return "<unset global %d>" % (value & 0xFFFF)
    if value <= 0:
        return "<no procedure %d>" % value
    address = _host(value)
    block = _function_block(address)
    if block is not None:
        return _short_name(block.function.name)
    # The machine-level entries are assembly, known by their ELF symbols only.
    found = gdb.execute("info symbol 0x%x" % address, to_string=True)
    if found.startswith("No symbol"):
        return "<procedure %d>" % value
    return _short_name(found.split(" in section")[0].split(" + ")[0])


def _procedure_layout(value):
    """(argument names, frame size or None) from the debug information of a procedure."""
    if value <= 0:
        return [], None
    block = _function_block(_host(value))
    if block is None:
        return [], None
    names, size = [], None
    parameters = 0
    for symbol in block:
        if symbol.is_argument:
            # The first parameter is the frame itself; the others repeat arguments 1 and 2.
            if parameters > 0 and symbol.name:
                names.append((parameters, symbol.name))
            parameters += 1
        elif symbol.is_variable and size is None:
            kind = symbol.type.strip_typedefs()
            if kind.name and kind.name.startswith("Frame<"):
                try:
                    size = int(kind.template_argument(0))
                except (RuntimeError, TypeError):
                    pass
    return names, size


def _frame_of_host_frame(frame):
    """The word address of the word-level frame that host frame `frame` runs, or None."""
    function = frame.function()
    if function is None:
        return None
    try:
        P = frame.read_var("P")
    except ValueError:
        return None
    if P.is_optimized_out or P.type.strip_typedefs().code != gdb.TYPE_CODE_PTR:
        return None
    try:
        f = _word_of_host(int(P))
        entry = word(f + FRAME_ENTRY)
    except (gdb.GdbError, gdb.MemoryError):
        return None
    if entry <= 0:
        return None
    name = procedure_name(entry)
    if name == _short_name(function.name):
        return f
    # A call helper inlined into a procedure reads that procedure's frame as its own P
    # (the caller's frame of the call it makes).
    if frame.type() == gdb.INLINE_FRAME:
        outer = frame.older()
        while outer is not None and outer.type() == gdb.INLINE_FRAME:
            outer = outer.older()
        if outer is not None and outer.function() is not None and \
                _short_name(outer.function().name) == name:
            return f
    # A machine-level entry (sys) hands its frame on to the host function it calls (dosys).
    older = frame.older()
    if older is not None and older.name() is not None and _short_name(older.name()) == name:
        return f
    return None


def _word_procedure_of(frame):
    """The name of the word-level procedure that host frame `frame` runs, or None."""
    function = frame.function()
    if function is None or frame.type() == gdb.INLINE_FRAME:
        return None
    block = _function_block(frame.pc())
    arguments = [symbol for symbol in block if symbol.is_argument] if block is not None else []
    if not arguments or arguments[0].name != "P":
        return None
    return _short_name(function.name)


def innermost_frame(frame=None):
    """The word-level frame that runs at or outside host frame `frame` (default: the selected one)."""
    _globals()
    if frame is None:
        frame = gdb.selected_frame()
    # Word-level procedures whose frame gdb cannot read (optimised code), innermost first.
    unread = []
    while frame is not None:
        f = _frame_of_host_frame(frame)
        if f is not None:
            # Each of them was called on the frame just above its caller's, whose size its
            # procedure declares.
            for name in reversed(unread):
                size = _procedure_layout(word(f + FRAME_ENTRY))[1]
                if size is None or procedure_name(word(f + size + FRAME_ENTRY)) != name:
                    break
                f += size
            return f
        name = _word_procedure_of(frame)
        if name is not None:
            unread.append(name)
        frame = frame.older()
    raise gdb.GdbError("no word-level frame among the host frames: give a frame's word address")


def coroutines():
    """Every coroutine, newest first, as the chain from cochain lists them."""
    chain, seen = [], set()
    co = global_word(COCHAIN)
    while co != 0 and co not in seen:
        seen.add(co)
        chain.append(co)
        co = word(co + COLINK)
    return chain


def chain_of(co):
    """The frames of coroutine co, innermost first."""
    if co == global_word(CURRCO):
        f = innermost_frame(gdb.newest_frame())
    else:
        f = word(co + COFRAME)
    frames = []
    # Frames lie above the control block, each callee above its caller.
    while f > co and len(frames) < MOST_FRAMES:
        frames.append(f)
        caller = word(f + FRAME_CALLER)
        if caller >= f:
            break
        f = caller
    return frames


def _coroutine_holding(f):
    for co in coroutines():
        if co < f <= co + COSTACK + word(co + COSIZE):
            return co
    return None


def _describe_frame(f, callee):
    """Lines that show frame f; callee is the frame just above it (None if unknown)."""
    header = words(f, 3)
    value = header[2]
    names, size = _procedure_layout(value)
    if callee is not None:
        size = callee - f
    lines = ["frame %d: %s, %s, called from frame %d"
             % (f, procedure_name(value), "%d words" % size if size else "size unknown", header[0])]
    shown = FRAME_FIRST_ARGUMENT + max([i for i, _ in names], default=0)
    if size is not None:
        shown = max(FRAME_FIRST_ARGUMENT, size)
    locals_and_arguments = shown - FRAME_FIRST_ARGUMENT
    body = words(f + FRAME_FIRST_ARGUMENT, locals_and_arguments) if locals_and_arguments > 0 else []
    named = dict(names)
    arguments = ["%s = %d" % (named[i], body[i - 1]) for i in sorted(named) if i - 1 < len(body)]
    rest = ["F!%d = %d" % (FRAME_FIRST_ARGUMENT + i, v) for i, v in enumerate(body) if (i + 1) not in named]
    lines.append("  arguments: " + (", ".join(arguments) if arguments else "(none named)"))
    if size is not None:
        if not rest:
            lines.append("  locals: (none)")
        for i in range(0, len(rest), 8):
            lines.append(("  locals: " if i == 0 else "          ") + ", ".join(rest[i:i + 8]))
    return lines


def _arguments_line(f):
    value = word(f + FRAME_ENTRY)
    names, _ = _procedure_layout(value)
    values = words(f + FRAME_FIRST_ARGUMENT, max([i for i, _ in names], default=0))
    return "%s (%s)" % (procedure_name(value), ", ".join("%s = %d" % (n, values[i - 1]) for i, n in names))


def _state(co, current):
    parent = word(co + COPARENT)
    if co == current:
        return "running"
    if parent != 0:
        return "active, waiting for its callee"
    if word(co + COFRAME) == co:
        return "suspended, no body running"
    return "suspended"


def _escaped(data):
    out = []
    for b in data:
        c = chr(b)
        if c == '"' or c == "\\":
            out.append("\\" + c)
        elif 32 <= b < 127:
            out.append(c)
        elif c == "\n":
            out.append("\\n")
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


def _address_and_count(argument):
    """ADDR and COUNT of `ADDR [COUNT]`, both gdb expressions: COUNT is the last word outside
    brackets when what comes before it is an expression of its own, so `v + 4` is one ADDR
    and `$word(f + 3) 5` an ADDR and a COUNT."""
    depth, last = 0, None
    for i, c in enumerate(argument):
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif c.isspace() and depth == 0 and i + 1 < len(argument) and not argument[i + 1].isspace():
            last = i + 1
    if last is not None:
        head = argument[:last].strip()
        try:
            gdb.parse_and_eval(head)
            return head, argument[last:]
        except gdb.error:
            pass
    return argument, None


class _WordCommand(gdb.Command):
    """A subcommand whose failures, gdb's own included, end as a one-line message."""

    def invoke(self, argument, from_tty):
        try:
            self.run(argument)
        except gdb.GdbError:
            raise
        except (gdb.error, gdb.MemoryError) as e:
            raise gdb.GdbError(str(e))


class WordPrefix(gdb.Command):
    """Read the word-level world: strings, vectors, frames and coroutines.

Word addresses, frames and coroutines are given and shown as word addresses; each
subcommand takes gdb expressions, so `word string P[3]` shows the packed string that is
the first argument of the word-level procedure whose frame is P."""

    def __init__(self):
        super().__init__("word", gdb.COMMAND_DATA, gdb.COMPLETE_NONE, True)


class WordString(_WordCommand):
    """Show the packed string at a word address.

Usage: word string ADDR
Shows its length byte and its characters, with \\xNN for the unprintable ones."""

    def __init__(self):
        super().__init__("word string", gdb.COMMAND_DATA)

    def run(self, argument):
        if not argument:
            raise gdb.GdbError("word string ADDR: give the string's word address")
        s = _word_value(argument)
        length = word(s) & 0xFF
        data = _read_bytes(_host(4 * s) + 1, length) if length else b""
        gdb.write('%d: length %d "%s"\n' % (s, length, _escaped(data)))


class WordVector(_WordCommand):
    """Show the words of a vector at a word address.

Usage: word vector ADDR [COUNT]
Shows words 0 to COUNT - 1 (default 8) of the vector ADDR, eight a line, each line headed
by ADDR!i, the index of its first word."""

    def __init__(self):
        super().__init__("word vector", gdb.COMMAND_DATA)

    def run(self, argument):
        address, count = _address_and_count(argument.strip())
        if not address:
            raise gdb.GdbError("word vector ADDR [COUNT]")
        v = _word_value(address)
        count = _word_value(count) if count is not None else 8
        if count <= 0:
            raise gdb.GdbError("word vector: COUNT must be positive, not %d" % count)
        values = words(v, count)
        for i in range(0, count, 8):
            gdb.write("%d!%d: %s\n" % (v, i, " ".join(str(x) for x in values[i:i + 8])))


class WordFrame(_WordCommand):
    """Show a word-level frame: its procedure, arguments and locals.

Usage: word frame [FRAME]
Without FRAME, the frame of the word-level procedure that runs at or outside gdb's selected
frame; with it, the frame at word address FRAME, as word backtrace lists them. Arguments
are named as the procedure's parameters name them (the first two); the other words of the
frame, up to its size, are shown as F!i."""

    def __init__(self):
        super().__init__("word frame", gdb.COMMAND_STACK)

    def run(self, argument):
        f = _word_value(argument) if argument else innermost_frame()
        callee = None
        try:
            co = _coroutine_holding(f)
        except gdb.GdbError:
            co = None  # before rootstart has made the root coroutine
        if co is not None:
            try:
                frames = chain_of(co)
            except gdb.GdbError:
                frames = []
            if f in frames and frames.index(f) > 0:
                callee = frames[frames.index(f) - 1]
        for line in _describe_frame(f, callee):
            gdb.write(line + "\n")
        if co is not None:
            gdb.write("  in coroutine %d\n" % co)


class WordCoroutines(_WordCommand):
    """List every coroutine: control block, state, parent, size and body.

Usage: word coroutines
Newest first, as the chain from cochain runs; the coroutine is the word address of its
control block, and * marks the running one."""

    def __init__(self):
        super().__init__("word coroutines", gdb.COMMAND_DATA)

    def run(self, argument):
        current = global_word(CURRCO)
        gdb.write("%-12s %-31s %11s %10s  %s\n" % ("coroutine", "state", "parent", "size", "body"))
        for co in coroutines():
            block = words(co, COSTACK)
            gdb.write("%s%-11d %-31s %11d %10d  %s\n" % (
                "*" if co == current else " ", co, _state(co, current),
                block[COPARENT], block[COSIZE], procedure_name(block[COBODY])))


class WordBacktrace(_WordCommand):
    """Show the word-level call chain of a coroutine, innermost first.

Usage: word backtrace [CO]
CO defaults to the running coroutine. A suspended coroutine's chain starts at the frame
where it will resume; one that waits in its main loop between calls has none."""

    def __init__(self):
        super().__init__("word backtrace", gdb.COMMAND_STACK)

    def run(self, argument):
        co = _word_value(argument) if argument else global_word(CURRCO)
        if co not in coroutines():
            raise gdb.GdbError("%d is not a coroutine (not in the chain from cochain)" % co)
        current = global_word(CURRCO)
        gdb.write("coroutine %d (%s), body %s\n"
                  % (co, _state(co, current), procedure_name(word(co + COBODY))))
        frames = chain_of(co)
        for i, f in enumerate(frames):
            gdb.write("#%-3d frame %d  %s\n" % (i, f, _arguments_line(f)))
        if not frames:
            gdb.write("no frames: waiting in its main loop for the next call\n")


class WordAt(gdb.Function):
    """$word(ADDR): the word at word address ADDR, as a signed 32-bit number."""

    def __init__(self):
        super().__init__("word")

    def invoke(self, address):
        return word(_word_value(str(int(address))))


class WordFrameAddress(gdb.Function):
    """$word_frame(): the word address of the running word-level frame (see word frame),
so that $word($word_frame() + 3) is its first argument even where gdb has lost P."""

    def __init__(self):
        super().__init__("word_frame")

    def invoke(self):
        return innermost_frame()


WordPrefix()
WordString()
WordVector()
WordFrame()
WordCoroutines()
WordBacktrace()
WordAt()
WordFrameAddress()
