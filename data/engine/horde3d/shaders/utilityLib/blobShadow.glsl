// The blob shadow a car casts at low detail: a soft dark ellipse on the ground under the blob
// light (the car's chassis origin). blobU and blobV come from the light's material: a world axis
// of the car (x, z) in xyz and the half size along it in w.
uniform vec4 lightPos;
uniform vec4 blobU;
uniform vec4 blobV;

float blobShadow( vec3 wsPos )
{
	if( blobU.w <= 0.0 || blobV.w <= 0.0 )
		return 0.0;
	vec3 d = wsPos - lightPos.xyz;
	float u = dot( d, blobU.xyz ) / blobU.w;
	float v = dot( d, blobV.xyz ) / blobV.w;
	float edge = 1.0 - smoothstep( 0.8, 1.6, length( vec2( u, v ) ) );
	// Only the ground a little below the car: nothing above it, fading as the car flies higher.
	float below = smoothstep( 0.1, 0.4, -d.y ) * ( 1.0 - smoothstep( 1.5, 4.0, -d.y ) );
	return 0.6 * edge * below;
}
