// Supervisor PIN for guarded operations.
// (Contract stub: the authorisation work fills it in.)
export interface AuthorizationDialogProps {
  open: boolean;
  reason: string;
  requiredPermission?: string;
  autorizaciones?: ReadonlyArray<{ permission: string; reason: string }>;
  onCancel: () => void;
  onSuccess: (authorizedBy: string, pin: string) => void;
}

export function AuthorizationDialog(_props: AuthorizationDialogProps) {
  return null;
}
