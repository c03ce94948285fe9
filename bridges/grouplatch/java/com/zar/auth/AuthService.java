package com.zar.auth;

/** Asks, through the native library Grouplatch, whether the process's user is in a group. */
public class AuthService {
    static {
        System.loadLibrary("Grouplatch");
    }

    public AuthService() {
    }

    /**
     * True when the user of this process belongs to the group; an empty
     * domain means the machine's own groups.
     */
    public native boolean zar_JNI_Trivault_IsProcessUserInGroupW(String group, String domain);
}
