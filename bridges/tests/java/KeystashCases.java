import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Stack;
import java.util.Vector;
import qdx.util.Keystash;

/** Keystash: registry values under HKEY_LOCAL_MACHINE, read as the Java host reads them. */
final class KeystashCases {
    private static final String KEY = "SOFTWARE\\Qdx\\Settings";
    private static final String UNHANDLED = "Unhandled data type for registry Value";
    private static final String NO_ADD_ELEMENT = "Could not get handle to method Vector.addElement()";

    private KeystashCases() {
    }

    static void register() {
        BridgeTests.add("keystash.all_values", KeystashCases::allValues);
        BridgeTests.add("keystash.unhandled_types", UNHANDLED.repeat(5), KeystashCases::unhandledTypes);
        BridgeTests.add("keystash.one_value", KeystashCases::oneValue);
        BridgeTests.add("keystash.missing_and_empty_keys", KeystashCases::missingAndEmptyKeys);
        BridgeTests.add("keystash.null_arguments", KeystashCases::nullArguments);
        BridgeTests.add("keystash.not_a_vector", NO_ADD_ELEMENT.repeat(4), KeystashCases::notAVector);
        BridgeTests.add("keystash.vector_that_throws", KeystashCases::vectorThatThrows);
        BridgeTests.add("keystash.ten_thousand_values", KeystashCases::tenThousandValues);
        BridgeTests.add("keystash.code_page", KeystashCases::codePage);
        BridgeTests.add("keystash.registry_views", KeystashCases::registryViews);
        BridgeTests.add("keystash.threads", KeystashCases::threads);
        BridgeTests.add("keystash.demo", KeystashCases::demo);
        BridgeTests.add("keystash.empty_machine_database", ("Keystash: " + BridgeTests.EMPTY_DATABASE).repeat(2),
                KeystashCases::emptyMachineDatabase);
    }

    /** Adds a value as a 32-bit program sees it (Keystash is a 32-bit library). */
    private static void putIn(String key, String name, String type, String data) throws Exception {
        List<String> args = new ArrayList<>(List.of("reg", "add", "HKLM\\" + key));
        if (name == null) {
            args.add("/ve");
        } else {
            args.addAll(List.of("/v", name));
        }
        args.addAll(List.of("/t", type, "/d", data, "/f", "/reg:32"));
        BridgeTests.simwin(args.toArray(new String[0]));
    }

    private static void put(String name, String type, String data) throws Exception {
        putIn(KEY, name, type, data);
    }

    /** Imports .reg text (without its first line) into the 32-bit view. */
    private static void importReg(String keysAndValues) throws Exception {
        Path file = Files.createTempFile("keystash-", ".reg");
        try {
            Files.writeString(file, "Windows Registry Editor Version 5.00\r\n\r\n" + keysAndValues,
                    StandardCharsets.UTF_8);
            BridgeTests.simwin("reg", "import", file.toString(), "/reg:32");
        } finally {
            Files.delete(file);
        }
    }

    private static Vector<Object> vector(Object... elements) {
        return new Vector<>(List.of(elements));
    }

    private static void allValues() throws Exception {
        put("InstallDir", "REG_SZ", "C:\\Program Files\\Qdx");
        put("Port", "REG_DWORD", "8080");
        put("Minus", "REG_DWORD", "0xFFFFFFFF");
        put("MixedCase", "REG_SZ", "Kept As Is");
        put(null, "REG_SZ", "the default");
        put("Empty", "REG_SZ", "");
        Vector<Object> names = vector("kept");
        Vector<Object> values = vector("kept too");
        BridgeTests.check(new Keystash().readRegistryValues(KEY, names, values), "readRegistryValues");
        // Appended after what the vectors held, in the order the values were made.
        BridgeTests.equal(vector("kept", "InstallDir", "Port", "Minus", "MixedCase", "", "Empty"), names, "names");
        BridgeTests.equal(vector("kept too", "C:\\Program Files\\Qdx", "8080", "-1", "Kept As Is", "the default", ""),
                values, "values");
        // Key paths ignore letter case, as Windows keys do.
        Vector<Object> again = new Vector<>();
        BridgeTests.check(new Keystash().readRegistryValues("software\\QDX\\settings", again, new Vector<>()),
                "key path in other letter case");
        BridgeTests.equal(6, again.size(), "names read through the other spelling");
    }

    private static void unhandledTypes() throws Exception {
        put("A", "REG_SZ", "first");
        put("Expand", "REG_EXPAND_SZ", "%windir%\\x");
        put("Multi", "REG_MULTI_SZ", "x\\0y");
        put("Binary", "REG_BINARY", "0102");
        put("Quad", "REG_QWORD", "5");
        put("Z", "REG_SZ", "last");
        Vector<Object> names = new Vector<>();
        Vector<Object> values = new Vector<>();
        BridgeTests.check(new Keystash().readRegistryValues(KEY, names, values), "readRegistryValues");
        // The unhandled values are left out of both vectors, which so keep
        // pairing name and text by index.
        BridgeTests.equal(vector("A", "Z"), names, "names");
        BridgeTests.equal(vector("first", "last"), values, "values");
        Vector<Object> result = new Vector<>();
        BridgeTests.check(new Keystash().getRegistryValue(KEY, "Expand", result), "a found value of another type");
        BridgeTests.equal(0, result.size(), "nothing appended for it");
    }

    private static void oneValue() throws Exception {
        put("InstallDir", "REG_SZ", "C:\\Qdx");
        put("Port", "REG_DWORD", "8080");
        put(null, "REG_SZ", "the default");
        String[][] cases = {
            // name, expected text or null for "not found"
            {"InstallDir", "C:\\Qdx"},
            {"Port", "8080"},
            {"", "the default"},
            {"installdir", null},  // names are matched in their exact spelling
            {"INSTALLDIR", null},
            {"Missing", null},
            {"InstallDi", null},
        };
        for (String[] c : cases) {
            Vector<Object> result = vector("kept");
            boolean found = new Keystash().getRegistryValue(KEY, c[0], result);
            BridgeTests.equal(c[1] != null, found, "getRegistryValue(" + c[0] + ")");
            BridgeTests.equal(c[1] != null ? vector("kept", c[1]) : vector("kept"), result, "result of " + c[0]);
        }
    }

    private static void missingAndEmptyKeys() throws Exception {
        BridgeTests.simwin("reg", "add", "HKLM\\SOFTWARE\\Qdx\\Empty", "/f", "/reg:32");
        putIn("SOFTWARE\\Qdx\\OnlyDefault", null, "REG_SZ", "d");
        Keystash keystash = new Keystash();
        for (String key : new String[] {"SOFTWARE\\Qdx\\Missing", "SOFTWARE\\Qdx\\Empty", ""}) {
            Vector<Object> names = new Vector<>();
            Vector<Object> values = new Vector<>();
            BridgeTests.check(!keystash.readRegistryValues(key, names, values), "readRegistryValues(" + key + ")");
            BridgeTests.check(names.isEmpty() && values.isEmpty(), "nothing read from " + key);
            BridgeTests.check(!keystash.getRegistryValue(key, "", values), "getRegistryValue(" + key + ")");
        }
        Vector<Object> names = new Vector<>();
        Vector<Object> values = new Vector<>();
        BridgeTests.check(keystash.readRegistryValues("SOFTWARE\\Qdx\\OnlyDefault", names, values),
                "a set default value is a value");
        BridgeTests.equal(vector(""), names, "its name");
        BridgeTests.equal(vector("d"), values, "its text");
    }

    private static void nullArguments() throws Exception {
        put("V", "REG_SZ", "x");
        Keystash keystash = new Keystash();
        Vector<Object> v = vector("kept");
        boolean[] results = {
            keystash.readRegistryValues(null, v, v),
            keystash.readRegistryValues(KEY, null, v),
            keystash.readRegistryValues(KEY, v, null),
            keystash.getRegistryValue(null, "V", v),
            keystash.getRegistryValue(KEY, null, v),
            keystash.getRegistryValue(KEY, "V", null),
        };
        for (int i = 0; i < results.length; i++) {
            BridgeTests.check(!results[i], "call " + i + " with a null argument returned true");
        }
        BridgeTests.equal(vector("kept"), v, "the vector");
    }

    /**
     * Arguments that are not vectors, through the Keystash class of a host
     * compiled against a declaration with Object parameters (loaded on its
     * own, so it is the one class bound to the library in this JVM).
     */
    private static void notAVector() throws Exception {
        put("V", "REG_SZ", "x");
        URL loose = Path.of(BridgeTests.property("qvn.looseKeystash")).toUri().toURL();
        try (URLClassLoader loader = new URLClassLoader(new URL[] {loose}, null)) {
            Class<?> cls = loader.loadClass("qdx.util.Keystash");
            Object keystash = cls.getConstructor().newInstance();
            Method read = cls.getMethod("readRegistryValues", String.class, Object.class, Object.class);
            Method get = cls.getMethod("getRegistryValue", String.class, String.class, Object.class);
            Vector<Object> names = new Vector<>();
            List<Object> list = new ArrayList<>();
            // Each call writes the message once and returns false; no
            // exception reaches Java, and the thread goes on calling the JVM.
            BridgeTests.equal(false, read.invoke(keystash, KEY, list, new Vector<>()), "names not a vector");
            BridgeTests.equal(false, read.invoke(keystash, KEY, names, "a string"), "values not a vector");
            BridgeTests.check(names.isEmpty(), "nothing appended when the values are no vector");
            BridgeTests.equal(false, get.invoke(keystash, KEY, "V", list), "result not a vector");
            // The lookup is made before the key matters.
            BridgeTests.equal(false, get.invoke(keystash, "SOFTWARE\\Missing", "V", list), "missing key, no vector");
            BridgeTests.check(list.isEmpty(), "the list untouched");
            // A subclass of Vector has addElement.
            Stack<Object> stack = new Stack<>();
            BridgeTests.equal(true, get.invoke(keystash, KEY, "V", stack), "a Stack");
            BridgeTests.equal(List.of("x"), new ArrayList<>(stack), "the Stack");
        }
    }

    /** A vector that refuses its third element. */
    private static final class RefusingVector extends Vector<Object> {
        private static final long serialVersionUID = 1L;

        @Override
        public synchronized void addElement(Object element) {
            if (size() == 2) {
                throw new IllegalStateException("full");
            }
            super.addElement(element);
        }
    }

    private static void vectorThatThrows() throws Exception {
        for (int i = 0; i < 4; i++) {
            put("V" + i, "REG_SZ", "x" + i);
        }
        RefusingVector names = new RefusingVector();
        try {
            new Keystash().readRegistryValues(KEY, names, new Vector<>());
            throw new AssertionError("the vector's exception did not reach the caller");
        } catch (IllegalStateException e) {
            BridgeTests.equal("full", e.getMessage(), "the exception");
        }
        BridgeTests.equal(vector("V0", "V1"), new Vector<>(names), "names before the refusal");
        // The library is usable afterwards.
        Vector<Object> result = new Vector<>();
        BridgeTests.check(new Keystash().getRegistryValue(KEY, "V3", result), "a later call");
        BridgeTests.equal(vector("x3"), result, "its result");
    }

    private static void tenThousandValues() throws Exception {
        StringBuilder reg = new StringBuilder("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qdx\\Big]\r\n");
        for (int i = 0; i < 10000; i++) {
            if (i % 2 == 0) {
                reg.append(String.format("\"Text%05d\"=\"value %d\"\r\n", i, i));
            } else {
                reg.append(String.format("\"Number%05d\"=dword:%08x\r\n", i, -i));
            }
        }
        importReg(reg.toString());
        Vector<Object> names = new Vector<>();
        Vector<Object> values = new Vector<>();
        BridgeTests.check(new Keystash().readRegistryValues("SOFTWARE\\Qdx\\Big", names, values),
                "readRegistryValues of 10,000 values");
        BridgeTests.equal(10000, names.size(), "names");
        BridgeTests.equal(10000, values.size(), "values");
        for (int i : new int[] {0, 1, 4999, 9998, 9999}) {
            BridgeTests.equal(i % 2 == 0 ? String.format("Text%05d", i) : String.format("Number%05d", i),
                    names.get(i), "name " + i);
            BridgeTests.equal(i % 2 == 0 ? "value " + i : Integer.toString(-i), values.get(i), "value " + i);
        }
        Vector<Object> last = new Vector<>();
        BridgeTests.check(new Keystash().getRegistryValue("SOFTWARE\\Qdx\\Big", "Number09999", last), "the last");
        BridgeTests.equal(vector("-9999"), last, "the last value");
    }

    private static void codePage() throws Exception {
        String key = "SOFTWARE\\Qdx\\Caf\u00e9";
        // Through a file: command-line arguments of a child process may pass
        // only ASCII in the host's locale.
        importReg("[HKEY_LOCAL_MACHINE\\" + key + "]\r\n"
                + "\"Cr\u00e8me\"=\"br\u00fbl\u00e9e\"\r\n"
                + "\"Price\"=\"\u20ac5\"\r\n"
                + "\"Clef\"=\"\ud834\udd1e\"\r\n");  // outside every ANSI code page
        Keystash keystash = new Keystash();
        Vector<Object> names = new Vector<>();
        Vector<Object> values = new Vector<>();
        BridgeTests.check(keystash.readRegistryValues(key, names, values), "the key in Windows-1252");
        BridgeTests.equal(vector("Cr\u00e8me", "Price", "Clef"), names, "names in 1252");
        BridgeTests.equal(vector("br\u00fbl\u00e9e", "\u20ac5", "?"), values, "texts in 1252");
        Vector<Object> one = new Vector<>();
        BridgeTests.check(keystash.getRegistryValue(key, "Cr\u00e8me", one), "a name with an accent");
        BridgeTests.equal(vector("br\u00fbl\u00e9e"), one, "its text");

        // Code page 437 has the accented letters but no euro sign: the ANSI
        // calls give "?" for it, as on Windows.
        BridgeTests.simwin("set", "ansi_codepage", "437");
        values.clear();
        BridgeTests.check(keystash.readRegistryValues(key, new Vector<>(), values), "the key in 437");
        BridgeTests.equal(vector("br\u00fbl\u00e9e", "?5", "?"), values, "texts in 437");

        // A NUL would cut the text the ANSI calls see: such a key or name
        // never names another one.
        putIn("SOFTWARE\\Qdx", "V", "REG_SZ", "x");
        BridgeTests.check(!keystash.readRegistryValues("SOFTWARE\\Qdx\u0000\\Caf\u00e9", new Vector<>(),
                new Vector<>()), "a key path with a NUL");
        BridgeTests.check(!keystash.getRegistryValue("SOFTWARE\\Qdx", "V\u0000x", new Vector<>()),
                "a value name with a NUL");
    }

    private static void registryViews() throws Exception {
        // The 64-bit view only: a 32-bit library on a 64-bit Windows does not see it.
        BridgeTests.simwin("reg", "add", "HKLM\\SOFTWARE\\Only64", "/v", "V", "/d", "x", "/f", "/reg:64");
        putIn("SOFTWARE\\Only32", "V", "REG_SZ", "y");
        Keystash keystash = new Keystash();
        Vector<Object> result = new Vector<>();
        BridgeTests.check(!keystash.getRegistryValue("SOFTWARE\\Only64", "V", result), "the 64-bit view");
        BridgeTests.check(keystash.getRegistryValue("SOFTWARE\\Only32", "V", result), "the 32-bit view");
        BridgeTests.check(keystash.getRegistryValue("SOFTWARE\\Wow6432Node\\Only32", "V", result),
                "the 32-bit view by its stored path");
        BridgeTests.equal(vector("y", "y"), result, "values of the 32-bit view");
        // Outside SOFTWARE both views are one.
        BridgeTests.simwin("reg", "add", "HKLM\\SYSTEM\\Shared", "/v", "V", "/d", "z", "/f", "/reg:64");
        BridgeTests.check(keystash.getRegistryValue("SYSTEM\\Shared", "V", result), "a key outside SOFTWARE");
    }

    private static void threads() throws Exception {
        put("A", "REG_SZ", "a");
        put("B", "REG_DWORD", "2");
        BridgeTests.onThreads(8, () -> {
            Keystash keystash = new Keystash();
            for (int i = 0; i < 25; i++) {
                Vector<Object> names = new Vector<>();
                Vector<Object> values = new Vector<>();
                Vector<Object> one = new Vector<>();
                BridgeTests.check(keystash.readRegistryValues(KEY, names, values), "readRegistryValues");
                BridgeTests.equal(vector("A", "B"), names, "names");
                BridgeTests.equal(vector("a", "2"), values, "values");
                BridgeTests.check(keystash.getRegistryValue(KEY, "B", one), "getRegistryValue");
                BridgeTests.equal(vector("2"), one, "one value");
            }
        });
    }

    private static void demo() throws Exception {
        put("Path", "REG_SZ", "C:\\Qdx");
        put("Port", "REG_DWORD", "8080");
        String lib = System.getProperty("java.library.path");
        BridgeTests.Result read = BridgeTests.run(BridgeTests.javaCommand(lib, "BridgeDemo", List.of(),
                "keystash", "read", KEY));
        BridgeTests.equal(0, read.code, "exit code");
        BridgeTests.equal("readRegistryValues(" + KEY + ") = true\nPath\tC:\\Qdx\nPort\t8080\n", read.out, "read");
        BridgeTests.Result get = BridgeTests.run(BridgeTests.javaCommand(lib, "BridgeDemo", List.of(),
                "keystash", "get", KEY, "port"));
        BridgeTests.equal("getRegistryValue(" + KEY + ", port) = false\n", get.out, "get in other letter case");
        BridgeTests.Result usage = BridgeTests.run(BridgeTests.javaCommand(lib, "BridgeDemo", List.of(),
                "keystash", "read"));
        BridgeTests.equal(2, usage.code, "exit code of a usage error");
        BridgeTests.check(usage.err.startsWith("ERROR: keystash takes read KEY or get KEY NAME.\nusage:"),
                "usage message: " + usage.err);
    }

    /** A machine whose database is empty: false, the reason on standard error, and the file left as it is. */
    private static void emptyMachineDatabase() throws Exception {
        Path database = BridgeTests.emptyMachineDatabase();
        Vector<Object> names = new Vector<>();
        Vector<Object> values = new Vector<>();
        BridgeTests.equal(false, new Keystash().readRegistryValues("SOFTWARE", names, values), "readRegistryValues");
        BridgeTests.equal(false, new Keystash().getRegistryValue("SOFTWARE", "x", values), "getRegistryValue");
        BridgeTests.check(names.isEmpty() && values.isEmpty(), "nothing appended");
        BridgeTests.equal(0L, Files.size(database), "the database is not replaced by a new machine");
    }
}
