package qdx.util;

/**
 * A Keystash class as a host compiled against another declaration might
 * have it: the same native methods, with Object where the real class has
 * java.util.Vector. The JVM binds them to the same native functions (their
 * names do not carry the argument types), so a test can hand the library
 * objects that are not vectors, as such a host would.
 */
public class Keystash {
    static {
        System.loadLibrary("Keystash");
    }

    public Keystash() {
    }

    public native boolean readRegistryValues(String keyPath, Object names, Object values);

    public native boolean getRegistryValue(String keyPath, String valueName, Object result);
}
