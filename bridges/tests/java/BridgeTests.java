import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/**
 * The bridges' tests: Java code calling the native methods as their host
 * does, against a fresh simulated machine each.
 *
 * <pre>
 * BridgeTests --list            the names of the cases
 * BridgeTests CASE              runs one case (as CTest does)
 * </pre>
 *
 * A case runs in a child JVM (with -Xcheck:jni) whose SIMWIN_ROOT is a new
 * machine folder; the parent checks what the child left: exit code 0, no
 * output on standard output but lines starting with "# ", and on standard
 * error exactly the diagnostics the case expects of the libraries (so a JNI
 * warning of the checking JVM, or any noise, fails the case).
 */
public final class BridgeTests {
    /** A case's body; it throws to fail. */
    interface Body {
        void run() throws Exception;
    }

    private static final class Case {
        final String expectedStderr;
        final Body body;

        Case(String expectedStderr, Body body) {
            this.expectedStderr = expectedStderr;
            this.body = body;
        }
    }

    static final int SKIPPED = 77;
    /** Stands in an expected standard error for the case's machine folder. */
    static final String MACHINE = "{machine}";
    private static final Map<String, Case> CASES = new LinkedHashMap<>();

    static {
        KeystashCases.register();
        DialwickCases.register();
        GrouplatchCases.register();
    }

    private BridgeTests() {
    }

    static void add(String name, Body body) {
        add(name, "", body);
    }

    /** A case that expects exactly this text from the libraries on standard error. */
    static void add(String name, String expectedStderr, Body body) {
        if (CASES.put(name, new Case(expectedStderr, body)) != null) {
            throw new IllegalStateException("two cases named " + name);
        }
    }

    /** Thrown by a case that cannot run on this host; CTest shows it as skipped. */
    static final class Skip extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Skip(String why) {
            super(why);
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 1 && args[0].equals("--list")) {
            CASES.keySet().forEach(System.out::println);
            return;
        }
        if (args.length == 2 && args[0].equals("--in-machine")) {
            System.exit(runHere(args[1]));
        }
        if (args.length >= 2 && args[0].equals("--probe")) {
            System.exit(GrouplatchCases.probe(Arrays.copyOfRange(args, 1, args.length)));
        }
        if (args.length == 1 && CASES.containsKey(args[0])) {
            System.exit(runInFreshMachine(args[0]));
        }
        System.err.println("usage: BridgeTests --list | CASE");
        System.exit(2);
    }

    private static int runHere(String name) {
        try {
            CASES.get(name).body.run();
            return 0;
        } catch (Skip e) {
            System.out.println("# skipped: " + e.getMessage());
            return SKIPPED;
        } catch (Throwable e) {
            e.printStackTrace(System.out);
            return 1;
        }
    }

    private static int runInFreshMachine(String name) throws Exception {
        Path work = Files.createTempDirectory("bridge-test-");
        try {
            Path machine = Files.createDirectory(work.resolve("machine"));
            Result child = run(javaCommand(List.of("-Xcheck:jni"), "--in-machine", name),
                    Map.of("SIMWIN_ROOT", machine.toString(), "SIMWIN_BIN", property("qvn.simwin")));
            System.out.print(child.out);
            System.err.print(child.err);
            List<String> faults = new ArrayList<>();
            if (child.code != 0 && child.code != SKIPPED) {
                faults.add("the case failed (exit code " + child.code + ")");
            }
            for (String line : child.out.split("\n", -1)) {
                if (!line.isEmpty() && !line.startsWith("# ") && child.code == 0) {
                    faults.add("unexpected output: " + line);
                }
            }
            String expected = CASES.get(name).expectedStderr.replace(MACHINE, machine.toString());
            if (!child.err.equals(expected)) {
                faults.add("standard error was \"" + child.err + "\", expected \"" + expected + "\"");
            }
            for (String fault : faults) {
                System.out.println("FAILED " + name + ": " + fault);
            }
            if (!faults.isEmpty()) {
                return 1;
            }
            System.out.println(child.code == SKIPPED ? "skipped " + name : "ok " + name);
            return child.code;
        } finally {
            deleteTree(work);
        }
    }

    // ---- helpers for the cases ----

    static String property(String name) {
        return Objects.requireNonNull(System.getProperty(name), "system property " + name + " not set");
    }

    /** A command that starts this JVM's java with the same class and library paths. */
    static List<String> javaCommand(List<String> jvmOptions, String... args) {
        return javaCommand(System.getProperty("java.library.path"), "BridgeTests", jvmOptions, args);
    }

    static List<String> javaCommand(String libraryPath, String mainClass, List<String> jvmOptions, String... args) {
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(jvmOptions);
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add("-Djava.library.path=" + libraryPath);
        for (String name : System.getProperties().stringPropertyNames()) {
            if (name.startsWith("qvn.")) {
                command.add("-D" + name + "=" + System.getProperty(name));
            }
        }
        command.add(mainClass);
        command.addAll(Arrays.asList(args));
        return command;
    }

    static final class Result {
        final int code;
        final String out;
        final String err;

        Result(int code, String out, String err) {
            this.code = code;
            this.out = out;
            this.err = err;
        }
    }

    static Result run(List<String> command) throws IOException, InterruptedException {
        return run(command, Map.of());
    }

    /** Runs a program to its end (at most 60 s) with its output captured. */
    static Result run(List<String> command, Map<String, String> environment)
            throws IOException, InterruptedException {
        Path out = Files.createTempFile("bridge-out-", ".txt");
        Path err = Files.createTempFile("bridge-err-", ".txt");
        try {
            ProcessBuilder builder = new ProcessBuilder(command).redirectOutput(out.toFile())
                    .redirectError(err.toFile()).redirectInput(ProcessBuilder.Redirect.from(new java.io.File("/dev/null")));
            builder.environment().putAll(environment);
            Process process = builder.start();
            if (!process.waitFor(60, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                throw new AssertionError("still running after 60 s: " + command);
            }
            return new Result(process.exitValue(), Files.readString(out, StandardCharsets.UTF_8),
                    Files.readString(err, StandardCharsets.UTF_8));
        } finally {
            Files.deleteIfExists(out);
            Files.deleteIfExists(err);
        }
    }

    /** Runs the simwin tool on the case's machine; it must succeed. Returns its output. */
    static String simwin(String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(property("qvn.simwin"));
        command.addAll(Arrays.asList(args));
        Result r = run(command);
        if (r.code != 0) {
            throw new AssertionError("simwin " + String.join(" ", args) + " ended with " + r.code + ": " + r.err);
        }
        return r.out;
    }

    /**
     * Runs body on the given number of threads, started at once; fails with
     * the first failure of any of them.
     */
    static void onThreads(int count, Body body) throws InterruptedException {
        CyclicBarrier start = new CyclicBarrier(count);
        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < count; t++) {
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                    body.run();
                } catch (Throwable e) {
                    failures.add(e);
                }
            });
            thread.start();
            threads.add(thread);
        }
        for (Thread thread : threads) {
            thread.join();
        }
        if (!failures.isEmpty()) {
            throw new AssertionError(failures.size() + " of " + count + " threads failed", failures.peek());
        }
    }

    /**
     * Leaves the case's machine with an empty database, as a full disk or a
     * careless copy may: no machine any program may use or replace.
     */
    static Path emptyMachineDatabase() throws IOException {
        Path database = Path.of(Objects.requireNonNull(System.getenv("SIMWIN_ROOT")), "machine.db");
        Files.deleteIfExists(database);
        Files.createFile(database);
        return database;
    }

    /** The message every program gives for the empty database of emptyMachineDatabase. */
    static final String EMPTY_DATABASE = "the machine database " + MACHINE
            + "/machine.db is empty: it holds no machine (`simwin init` makes a new machine there)\n";

    static void check(boolean condition, String what) {
        if (!condition) {
            throw new AssertionError(what);
        }
    }

    static void equal(Object expected, Object actual, String what) {
        if (!Objects.equals(expected, actual)) {
            throw new AssertionError(what + ": expected <" + expected + "> but was <" + actual + ">");
        }
    }

    static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root)) {
            return;
        }
        try (Stream<Path> paths = Files.walk(root)) {
            for (Path p : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) {
                Files.delete(p);
            }
        }
    }
}
