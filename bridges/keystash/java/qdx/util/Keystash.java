package qdx.util;

/**
 * Reads registry values under HKEY_LOCAL_MACHINE through the native library
 * Keystash. Names and texts are appended to the vectors given; numbers come
 * as their decimal text.
 */
public class Keystash {
    static {
        System.loadLibrary("Keystash");
    }

    public Keystash() {
    }

    /**
     * Appends the name and the text of every value of the key keyPath (a path
     * below HKEY_LOCAL_MACHINE with backslashes) to names and values; true
     * when the key has values and all were read.
     */
    @SuppressWarnings("rawtypes")
    public native boolean readRegistryValues(String keyPath, java.util.Vector names, java.util.Vector values);

    /**
     * Appends the text of the value valueName (its exact spelling) of the key
     * keyPath to result; true when the value was found.
     */
    @SuppressWarnings("rawtypes")
    public native boolean getRegistryValue(String keyPath, String valueName, java.util.Vector result);
}
