import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentLinkedQueue;
import kpx.core.protocol.slip.SlipOperation;

/**
 * Dialwick against the RAS stand-in. The machine's clock is fixed, so the
 * library's 3-second waits pass at once and show in the clock.
 */
final class DialwickCases {
    private static final int FP = 30000;
    private static final int BP = 30001;
    private static final int FAILED = -402;
    private static final int CONNECTION_ERROR = -403;
    private static final int CONNECTED = 30008;
    private static final String START = "2024-05-01T08:00:00";
    private static final String NO_ERROR_TEXT = "Error: Could not get SLIP connection error";
    private static final String BAD_HANDLE = "The connection handle is not valid.";
    private static final String NO_ENTRY = "The phonebook has no entry for this connection.";

    private DialwickCases() {
    }

    static void register() {
        BridgeTests.add("dialwick.fresh_library", DialwickCases::freshLibrary);
        BridgeTests.add("dialwick.good_dial", DialwickCases::goodDial);
        BridgeTests.add("dialwick.kinds", DialwickCases::kinds);
        BridgeTests.add("dialwick.missing_entry", DialwickCases::missingEntry);
        BridgeTests.add("dialwick.failed_dial", DialwickCases::failedDial);
        BridgeTests.add("dialwick.connect_while_connected", DialwickCases::connectWhileConnected);
        BridgeTests.add("dialwick.thirty_two_threads", DialwickCases::thirtyTwoThreads);
        BridgeTests.add("dialwick.empty_machine_database", ("Dialwick: " + BridgeTests.EMPTY_DATABASE).repeat(3),
                DialwickCases::emptyMachineDatabase);
        BridgeTests.add("dialwick.demo", DialwickCases::demo);
        BridgeTests.add("dialwick.full_disk", DialwickCases::fullDisk);
    }

    private static void fixClock() throws Exception {
        BridgeTests.simwin("set", "clock", START);
    }

    private static String clock() throws Exception {
        return BridgeTests.simwin("get", "clock").trim();
    }

    /** The stand-in's connections, one line each (see `simwin ras connections`). */
    private static List<String> connections() throws Exception {
        String out = BridgeTests.simwin("ras", "connections");
        return out.isEmpty() ? List.of() : List.of(out.split("\n"));
    }

    private static void freshLibrary() throws Exception {
        fixClock();
        SlipOperation slip = new SlipOperation();
        // No connection yet: RAS is asked about a null handle.
        BridgeTests.equal(FAILED, slip.rasStatus(0), "status before any dial");
        BridgeTests.equal(BAD_HANDLE, slip.rasGetError(0), "error text");
        BridgeTests.equal(NO_ERROR_TEXT, slip.rasGetError(0), "a second error text: the first call's own result");
        BridgeTests.equal(FAILED, slip.rasHangUp(0), "hang-up before any dial");
        BridgeTests.equal(BAD_HANDLE, slip.rasGetError(0), "error text after the hang-up");
        BridgeTests.equal(START, clock(), "no wait after a failed hang-up");
    }

    private static void goodDial() throws Exception {
        fixClock();
        BridgeTests.simwin("ras", "add", "KPX_SLIP_FP_2_COM1", "--delay", "2000");
        SlipOperation slip = new SlipOperation();
        BridgeTests.equal(0, slip.rasConnect(1, FP, 2, 0), "rasConnect");
        // 3 s before the dial, 2 s of dialling.
        BridgeTests.equal("2024-05-01T08:00:05", clock(), "clock after the dial");
        BridgeTests.equal(List.of("1\tKPX_SLIP_FP_2_COM1\tconnected\t2024-05-01T08:00:03\t2024-05-01T08:00:05\t"),
                connections(), "the connection");
        BridgeTests.equal(CONNECTED, slip.rasStatus(0), "status while connected");
        BridgeTests.equal(NO_ERROR_TEXT, slip.rasGetError(0), "error text of success: RAS has none");
        // Another object of the class shares the library's one connection.
        BridgeTests.equal(CONNECTED, new SlipOperation().rasStatus(0), "status through another object");

        BridgeTests.equal(0, slip.rasHangUp(0), "rasHangUp");
        BridgeTests.equal("2024-05-01T08:00:08", clock(), "3 s after the hang-up");
        BridgeTests.equal(List.of("1\tKPX_SLIP_FP_2_COM1\tconnected\t2024-05-01T08:00:03\t2024-05-01T08:00:05\t"
                + "2024-05-01T08:00:05"), connections(), "the connection hung up");
        BridgeTests.equal(FAILED, slip.rasStatus(0), "status after the hang-up");
        BridgeTests.equal(BAD_HANDLE, slip.rasGetError(0), "error text after the hang-up");
        // The handle was cleared: a second hang-up reaches no connection.
        BridgeTests.equal(FAILED, slip.rasHangUp(0), "a second hang-up");
        BridgeTests.equal("2024-05-01T08:00:08", clock(), "no wait after the second hang-up");
        BridgeTests.equal(1, connections().size(), "connections");
    }

    private static void kinds() throws Exception {
        fixClock();
        BridgeTests.simwin("ras", "add", "KPX_SLIP_BP_7_COM3");
        BridgeTests.simwin("ras", "add", "KPX_SLIP_FP_-1_COM-2");
        SlipOperation slip = new SlipOperation();
        BridgeTests.equal(0, slip.rasConnect(3, BP, 7, 0), "kind 30001 dials the BP entry");
        BridgeTests.equal(0, slip.rasHangUp(0), "its hang-up");
        BridgeTests.equal(0, slip.rasConnect(-2, FP, -1, 0), "negative numbers are written as such");
        BridgeTests.equal(0, slip.rasHangUp(0), "its hang-up");
        String before = clock();
        for (int kind : new int[] {29999, 30002, Integer.MIN_VALUE, Integer.MAX_VALUE, 0, -30000}) {
            BridgeTests.equal(FAILED, slip.rasConnect(3, kind, 7, 0), "kind " + kind);
            BridgeTests.equal(NO_ENTRY, slip.rasGetError(0), "error text of kind " + kind);
        }
        BridgeTests.equal(before, clock(), "nothing waited for a kind without an entry name");
        BridgeTests.equal(2, connections().size(), "nothing dialled for them");
    }

    private static void missingEntry() throws Exception {
        fixClock();
        SlipOperation slip = new SlipOperation();
        BridgeTests.equal(FAILED, slip.rasConnect(1, FP, 9, 0), "rasConnect of an entry not in the phonebook");
        BridgeTests.equal("2024-05-01T08:00:03", clock(), "the wait before the dial");
        BridgeTests.equal(NO_ENTRY, slip.rasGetError(0), "error text");
        BridgeTests.equal(FAILED, slip.rasStatus(0), "status: no connection");
        BridgeTests.equal(0, connections().size(), "connections");
    }

    private static void failedDial() throws Exception {
        fixClock();
        BridgeTests.simwin("ras", "add", "KPX_SLIP_FP_2_COM1", "--result", "676");
        SlipOperation slip = new SlipOperation();
        BridgeTests.equal(FAILED, slip.rasConnect(1, FP, 2, 0), "rasConnect of a busy line");
        BridgeTests.equal("The line is busy.", slip.rasGetError(0), "error text");
        // The handle of the failed dial stays: the status reports its error...
        BridgeTests.equal(CONNECTION_ERROR, slip.rasStatus(0), "status of the failed connection");
        BridgeTests.equal(NO_ERROR_TEXT, slip.rasGetError(0), "-403 is no RAS failure: nothing stored");
        // ...and a hang-up releases it.
        BridgeTests.equal(0, slip.rasHangUp(0), "hang-up of the failed connection");
        BridgeTests.equal("2024-05-01T08:00:06", clock(), "both waits");
        BridgeTests.equal(List.of("1\tKPX_SLIP_FP_2_COM1\tfailed 676\t2024-05-01T08:00:03\t2024-05-01T08:00:03\t"
                + "2024-05-01T08:00:03"), connections(), "the connection released");
        BridgeTests.equal(FAILED, slip.rasStatus(0), "status afterwards");
    }

    /**
     * One caller connects twice without hanging up, and after a failed dial
     * connects again: the connection held is hung up before each new dial,
     * so none is left open.
     */
    private static void connectWhileConnected() throws Exception {
        fixClock();
        BridgeTests.simwin("ras", "add", "KPX_SLIP_FP_2_COM1");
        BridgeTests.simwin("ras", "add", "KPX_SLIP_BP_2_COM1", "--result", "676");
        SlipOperation slip = new SlipOperation();
        BridgeTests.equal(0, slip.rasConnect(1, FP, 2, 0), "first rasConnect");
        BridgeTests.equal(0, slip.rasConnect(1, FP, 2, 0), "second rasConnect");
        // The first line was hung up before the wait of the second dial.
        BridgeTests.equal(List.of(
                "1\tKPX_SLIP_FP_2_COM1\tconnected\t2024-05-01T08:00:03\t2024-05-01T08:00:03\t2024-05-01T08:00:03",
                "2\tKPX_SLIP_FP_2_COM1\tconnected\t2024-05-01T08:00:06\t2024-05-01T08:00:06\t"),
                connections(), "connections after the second dial");
        BridgeTests.equal(CONNECTED, slip.rasStatus(0), "status: the second connection");

        BridgeTests.equal(FAILED, slip.rasConnect(1, BP, 2, 0), "a dial to a busy line");
        BridgeTests.equal("The line is busy.", slip.rasGetError(0), "its error text");
        BridgeTests.equal(0, slip.rasConnect(1, FP, 2, 0), "connecting again after the failed dial");
        BridgeTests.equal(0, slip.rasHangUp(0), "the hang-up");
        List<String> all = connections();
        BridgeTests.equal(4, all.size(), "connections dialled");
        for (String line : all) {
            BridgeTests.check(!line.endsWith("\t"), "hung up: " + line);
        }
        BridgeTests.equal("failed 676", all.get(2).split("\t")[2], "the busy line's state");
        BridgeTests.equal(FAILED, slip.rasStatus(0), "status at the end");
    }

    /**
     * 32 host threads dial, watch and hang up at once, 160 dials in all. The
     * library has one connection for all of them, so their calls overtake
     * each other; each call must still give one of its results, every dial
     * must succeed, and afterwards every connection dialled has been hung up.
     */
    private static void thirtyTwoThreads() throws Exception {
        fixClock();
        BridgeTests.simwin("ras", "add", "KPX_SLIP_FP_2_COM1");
        final int threads = 32;
        final int rounds = 5;
        ConcurrentLinkedQueue<Integer> hangUps = new ConcurrentLinkedQueue<>();
        Set<String> texts = Set.of(NO_ERROR_TEXT, BAD_HANDLE);
        BridgeTests.onThreads(threads, () -> {
            SlipOperation slip = new SlipOperation();
            for (int i = 0; i < rounds; i++) {
                BridgeTests.equal(0, slip.rasConnect(1, FP, 2, 0), "rasConnect");
                int status = slip.rasStatus(0);
                BridgeTests.check(status == CONNECTED || status == FAILED, "rasStatus gave " + status);
                String text = slip.rasGetError(0);
                BridgeTests.check(texts.contains(text), "rasGetError gave " + text);
                int hangUp = slip.rasHangUp(0);
                BridgeTests.check(hangUp == 0 || hangUp == FAILED, "rasHangUp gave " + hangUp);
                hangUps.add(hangUp);
            }
        });
        List<String> all = connections();
        BridgeTests.equal(threads * rounds, all.size(), "connections dialled");
        List<String> open = all.stream().filter(line -> line.endsWith("\t")).toList();
        BridgeTests.equal(List.of(), open, "connections never hung up");
        long succeeded = hangUps.stream().filter(code -> code == 0).count();
        BridgeTests.check(succeeded > 0, "some hang-up succeeded");
        // The library is consistent afterwards: no connection, a hang-up harmless.
        SlipOperation slip = new SlipOperation();
        BridgeTests.equal(FAILED, slip.rasStatus(0), "status at the end");
        BridgeTests.equal(FAILED, slip.rasHangUp(0), "hang-up at the end");
        System.out.println("# " + succeeded + " of " + threads * rounds + " hang-ups found a connection");
    }

    /** A machine whose database is empty: every RAS call fails, the reason on standard error. */
    private static void emptyMachineDatabase() throws Exception {
        java.nio.file.Path database = BridgeTests.emptyMachineDatabase();
        SlipOperation slip = new SlipOperation();
        BridgeTests.equal(FAILED, slip.rasConnect(1, FP, 2, 0), "rasConnect");
        // The text cannot be put in the machine's code page either.
        BridgeTests.equal(NO_ERROR_TEXT, slip.rasGetError(0), "error text");
        BridgeTests.equal(FAILED, slip.rasStatus(0), "rasStatus");
        BridgeTests.equal(FAILED, slip.rasHangUp(0), "rasHangUp");
        BridgeTests.equal(0L, java.nio.file.Files.size(database), "the database is not replaced by a new machine");
    }

    /**
     * The machine's disk fills up while a connection is open: a hang-up or a
     * dial the machine cannot record fails with the machine's reason, the
     * connection stays open and its handle kept, and the waits do not pass as
     * though the clock had moved. Once the disk has room again, all goes on.
     * The disk is a small tmpfs on the machine folder (the super-user only).
     */
    private static void fullDisk() throws Exception {
        Path root = Path.of(System.getenv("SIMWIN_ROOT"));
        BridgeTests.Result mounted = BridgeTests.run(List.of("mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs",
                root.toString()));
        if (mounted.code != 0) {
            throw new BridgeTests.Skip("cannot mount a tmpfs on the machine folder: " + mounted.err.trim());
        }
        try {
            fullDiskOnMountedMachine(root);
        } finally {
            BridgeTests.run(List.of("umount", "-l", root.toString()));
        }
    }

    private static void fullDiskOnMountedMachine(Path root) throws Exception {
        String full = "The phonebook could not be opened: cannot use the machine database " + root
                + "/machine.db: database or disk is full";
        Path filler = root.resolve("filler");
        fixClock();
        BridgeTests.simwin("ras", "add", "KPX_SLIP_FP_2_COM1");
        SlipOperation slip = new SlipOperation();
        BridgeTests.equal(0, slip.rasConnect(1, FP, 2, 0), "rasConnect while the disk has room");
        String open = "1\tKPX_SLIP_FP_2_COM1\tconnected\t2024-05-01T08:00:03\t2024-05-01T08:00:03\t";

        fill(filler);
        BridgeTests.equal(FAILED, slip.rasHangUp(0), "rasHangUp on the full disk");
        BridgeTests.equal(full, slip.rasGetError(0), "its error text");
        BridgeTests.equal(CONNECTED, slip.rasStatus(0), "the connection is still open");
        BridgeTests.equal(FAILED, slip.rasConnect(1, FP, 2, 0), "rasConnect: the open connection cannot be hung up");
        BridgeTests.equal(full, slip.rasGetError(0), "its error text");
        BridgeTests.equal(List.of(open), connections(), "the machine's connections on the full disk");
        BridgeTests.equal("2024-05-01T08:00:03", clock(), "no wait passed");

        Files.delete(filler);
        BridgeTests.equal(0, slip.rasHangUp(0), "rasHangUp with room: the handle was kept");
        BridgeTests.equal(List.of(open + "2024-05-01T08:00:03"), connections(), "the connection hung up");
        BridgeTests.equal("2024-05-01T08:00:06", clock(), "the wait after the hang-up");

        fill(filler);
        BridgeTests.equal(FAILED, slip.rasConnect(1, FP, 2, 0), "rasConnect on the full disk: its wait fails");
        BridgeTests.equal(full, slip.rasGetError(0), "its error text");
        BridgeTests.equal("2024-05-01T08:00:06", clock(), "the wait did not pass");
        BridgeTests.equal(1, connections().size(), "nothing dialled");

        Files.delete(filler);
        BridgeTests.equal(0, slip.rasConnect(1, FP, 2, 0), "rasConnect with room");
        BridgeTests.equal(CONNECTED, slip.rasStatus(0), "connected");
        BridgeTests.equal(0, slip.rasHangUp(0), "its hang-up");
        BridgeTests.equal("2024-05-01T08:00:12", clock(), "both waits");
    }

    /** Fills the disk of file up to its last byte. */
    private static void fill(Path file) throws IOException {
        byte[] block = new byte[64 << 10];
        try (OutputStream out = Files.newOutputStream(file)) {
            while (true) {
                out.write(block);
            }
        } catch (IOException e) {
            if (!e.getMessage().contains("No space left")) {
                throw e;
            }
        }
    }

    private static void demo() throws Exception {
        fixClock();
        BridgeTests.simwin("ras", "add", "KPX_SLIP_FP_2_COM1");
        String lib = System.getProperty("java.library.path");
        BridgeTests.Result r = BridgeTests.run(BridgeTests.javaCommand(lib, "BridgeDemo", List.of(), "dialwick",
                "connect", "1", "30000", "2", "status", "error", "hangup", "status", "error"));
        BridgeTests.equal(0, r.code, "exit code");
        BridgeTests.equal("rasConnect(1, 30000, 2) = 0\nrasStatus() = 30008\nrasGetError() = " + NO_ERROR_TEXT
                + "\nrasHangUp() = 0\nrasStatus() = -402\nrasGetError() = " + BAD_HANDLE + "\n", r.out, "output");
        BridgeTests.Result bad = BridgeTests.run(BridgeTests.javaCommand(lib, "BridgeDemo", List.of(), "dialwick",
                "connect", "1", "30000"));
        BridgeTests.equal(2, bad.code, "exit code of a usage error");
        BridgeTests.equal(1, connections().size(), "nothing dialled by a command with an error");
    }
}
