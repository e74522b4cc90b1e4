-- Other users' passwords are set only by the checked account function (cambiar-contrasena-usuario): it knows
-- which roles each caller may reach, and nobody sets a company administrator's but the platform administrator.
-- The old procedure let the platform administrator set anyone's password (another platform administrator's
-- included) past those checks, so no client may call it any more; the privileged key keeps it for operators.
revoke execute on function public.change_user_password_simple(text, text) from public, anon, authenticated;
grant execute on function public.change_user_password_simple(text, text) to service_role;
